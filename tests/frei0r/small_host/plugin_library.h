// What the small frei0r host needs from the operating system: a plug-in file
// opened and closed as an editor does, and the threads of this process.
#pragma once

#include <string>

namespace korvex::small_host {

class PluginLibrary {
 public:
  // Opened with the system's own loader (dlopen, LoadLibraryW); error says
  // why not.
  static PluginLibrary* open(const std::string& path, std::string& error);
  // Unloads the file: the host is done with it.
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  void* symbol(const char* name) const;

 private:
  explicit PluginLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

// Whether the file at path is still mapped into this process.
bool stillLoaded(const std::string& path);

// The threads this process has now, the calling one included.
int threadCount();

}  // namespace korvex::small_host
