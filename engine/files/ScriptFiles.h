#pragma once
// The one gate between downloaded scripts and the disk: every binding that takes a file name from a
// script resolves it here first.
//
// A script's name is relative to Application::persistentDataPath(). Refused, with a reason and
// nothing touched: empty names and NUL bytes, absolute names, any ".." part, names whose links lead
// out of the folder, the folder itself, anything that exists and is not a regular file (folders,
// devices, FIFOs, sockets), and the files the player keeps for itself: the downloads folder "DLC/",
// the stored settings ("playerprefs.json", reached through PlayerPrefs only) and the lock file
// ".player.lock". A file read for a script may hold at most ScriptFileReadLimit() bytes.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace engine {

// Either way a file that exists must be a regular file; one that is read must also be within the
// size limit. A missing file is no refusal (opening it reports that).
enum class ScriptFileUse { kRead, kWrite };

// The absolute path a script's name stands for, or nullopt with `why` set (a text naming the file and
// the reason).
std::optional<std::string> ResolveScriptFile(const std::string& name, ScriptFileUse use, std::string* why = nullptr);

// Like ResolveScriptFile, but raises std::runtime_error("<what>: <why>") when refused (for bindings,
// where the binder turns it into a script error).
std::string CheckedScriptFile(const char* what, const std::string& name, ScriptFileUse use);

// Reads a whole regular file of at most `limit` bytes; nullopt with `why` set for anything else
// (missing, a device or FIFO - opened without blocking -, a folder, larger than the limit).
std::optional<std::string> ReadRegularFile(const std::string& path, uint64_t limit, std::string* why = nullptr);

// Opens a regular file for reading ("rb"), without blocking on a FIFO or device; null with `why` set
// (the system's reason, or "not a regular file") otherwise.
std::FILE* OpenRegularFile(const std::string& path, std::string* why = nullptr);

// The most bytes a script may read from one file: EMBERLYN_SCRIPT_FILE_LIMIT (bytes, or with a K, M
// or G suffix), 64 MiB when unset or not a positive number.
uint64_t ScriptFileReadLimit();

}  // namespace engine
