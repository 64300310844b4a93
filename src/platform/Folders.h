// Where the program keeps its files: the per-user application data folder
// (${XDG_CONFIG_HOME:-$HOME/.config}/<name>/, made on first use) and the documents folder
// (XDG_DOCUMENTS_DIR from user-dirs.dirs, else $HOME/Documents). Paths end in "/" where the
// original's did. Safe from any thread.
#pragma once

#include <string>

namespace veltrastor {

// The base of the application data folders, with a trailing "/".
std::string ConfigHome();
// ConfigHome() + name + "/", created when missing. Raises IoError with the text
// "Cannot create " + '"' + folder + '"' when it cannot be created.
std::string AppDataFolder(const std::string& name);
// The user's documents folder, with a trailing "/" (not created).
std::string DocumentsFolder();
// Creates every missing folder of `path` from the first level down. Raises IoError
// ("Cannot create " + quoted folder) on failure.
void ForceFolders(const std::string& path);
// The running executable's file name without folder ("veltrastor").
std::string ExecutableFileName();

}  // namespace veltrastor
