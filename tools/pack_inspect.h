#pragma once
#include <ostream>
#include <string>

namespace emberlyn::tools {

// Prints a version list, a container, a bundle or a manifest bundle in readable form.
// Returns false (with why) when the file is none of them or cannot be read.
bool InspectFile(const std::string& path, std::ostream& out, std::string* why = nullptr);

}  // namespace emberlyn::tools
