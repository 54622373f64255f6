#pragma once
// Where the programs keep their files: the per-user configuration folder and the assets folder
// beside the executable. Paths are UTF-8 and folders end with "/".
#include <string>

// "Lumivane": names the per-user configuration folder.
std::string LumivaneConfigName();

// $XDG_CONFIG_HOME/Lumivane/ (or $HOME/.config/Lumivane/ when XDG_CONFIG_HOME is unset or not
// absolute). Computed on every call so tests can point it elsewhere.
std::string ConfigFolder();

// Creates a folder with all missing parents; true when it exists afterwards.
bool ForceDirectories(const std::string& path);

// ConfigFolder() created on demand; raises ELumivaneError when it cannot be created.
std::string EnsureConfigFolder();

// The folder of the running executable, with a trailing "/".
std::string ExecutableFolder();

// The absolute, normalised form of ExecutableFolder() + "../assets/" + `relative`
// (a folder result keeps a trailing "/" when `relative` is empty or ends with one).
std::string AssetsPath(const std::string& relative = std::string());

// True when `path` names an existing regular file / folder.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
