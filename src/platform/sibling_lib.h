// Loading of the sibling libraries (the facet-export and Z-boundary libraries) on Linux. The
// callers build a library path from a directory and a Windows file name such as "kvZbnd.dll";
// only the file name of that path selects one of our own libraries, which is loaded from the
// sibling directory setting. Code is never loaded from a directory that the input names.
#pragma once

#include <cstddef>

namespace tarnwick {

// The sibling directory: $TARNWICK_SIBLING_DIR when set and not empty, else the directory of
// the file that holds this code (the module, or a program linked with it).
[[nodiscard]] const char* sibling_dir();
// The Linux file of a sibling's Windows name ("kvx3dfdll.dll" -> "libkvx3dfdll.so"); null for
// a name that is not one of ours.
[[nodiscard]] const char* sibling_linux_name(const char* windows_name);
// Loads the sibling that the last component of the path names: a handle, or null when the
// name is not one of ours, the full path does not fit or the library cannot be loaded.
[[nodiscard]] void* sibling_load(const char* library_path);
// The address of an export, or null.
[[nodiscard]] void* sibling_symbol(void* handle, const char* name);
// The address of an export of a library of that file name that is already loaded in the
// process, which the call makes stay loaded for the rest of it (as a library opened never to be
// unloaded does); null when no such library is loaded or it lacks the export. Nothing is
// loaded.
[[nodiscard]] void* sibling_resident_symbol(const char* file_name, const char* name);
// Unloads a handle from sibling_load; accepts null.
void sibling_unload(void* handle);
// Unloads, one by one, every handle of the library that this module still holds (never a
// handle that the host or anyone else opened); the number unloaded.
int sibling_unload_all(const char* library_path);

}  // namespace tarnwick
