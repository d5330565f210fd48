#include <io.h>
#include <windows.h>

#include "tool/file_identity.h"

namespace korvex::tool {

// The volume's serial number and the file's index on it; msvcrt's st_ino is
// always 0.
std::optional<FileIdentity> identityOf(int fd) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle, &info))
    return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace korvex::tool
