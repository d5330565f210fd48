#include "tests/tool/tool_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace korvex::tool_testing {
namespace {

RunResult run(const std::vector<std::string>& command, const Bytes& input, const std::string& directory) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (chdir(directory.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);

  // Feed and drain at once, so that neither side blocks on a full pipe.
  signal(SIGPIPE, SIG_IGN);
  RunResult result;
  size_t fed = 0;
  int feed = in[1];
  if (input.empty()) {
    close(feed);
    feed = -1;
  }
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  fcntl(err[0], F_SETFL, O_NONBLOCK);
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {feed, POLLOUT, 0}};
    if (poll(fds, feed >= 0 ? 3 : 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    uint8_t buffer[1 << 16];
    if (outOpen && fds[0].revents) {
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n > 0) result.out.insert(result.out.end(), buffer, buffer + n);
      if (n == 0 || (n < 0 && errno != EAGAIN)) outOpen = false;
    }
    if (errOpen && fds[1].revents) {
      const ssize_t n = read(err[0], buffer, sizeof buffer);
      if (n > 0) result.err.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
      if (n == 0 || (n < 0 && errno != EAGAIN)) errOpen = false;
    }
    if (feed >= 0 && fds[2].revents) {
      const ssize_t n = write(feed, input.data() + fed, std::min<size_t>(input.size() - fed, 1 << 16));
      if (n > 0) fed += static_cast<size_t>(n);
      if (n < 0 || fed == input.size()) {
        close(feed);
        feed = -1;
      }
    }
  }
  if (feed >= 0) close(feed);
  close(out[0]);
  close(err[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  result.maxResidentKb = usage.ru_maxrss;
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace

RunResult runKorvex(const std::vector<std::string>& arguments, const Bytes& input,
                    const std::string& directory) {
  std::vector<std::string> command = {toolPath()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run(command, input, directory);
}

RunResult runShell(const std::string& command, const std::string& directory) {
  return run({"/bin/bash", "-o", "pipefail", "-c", command}, {}, directory);
}

std::string toolPath() { return KORVEX_TOOL; }
std::string modulePath() { return KORVEX_MODULE; }
std::string sourceDirectory() { return KORVEX_SOURCE_DIR; }

ScratchDirectory::ScratchDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/korvex-tool-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  // Hosts run in it leave folders of their own (GStreamer's registry under
  // HOME, say); nothing of a test may stay behind.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDirectory::entries() const {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path_.c_str())) {
    while (dirent* e = readdir(dir))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

Bytes readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool fileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

}  // namespace korvex::tool_testing
