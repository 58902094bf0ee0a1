// Where the program's installed data files are looked for: beside an
// installed program (../share/orvical from the executable, so that an
// installed tree can be moved), beside the executable itself (the build
// tree), and the data directory the build was configured to install into.
#pragma once

#include <string>
#include <vector>

namespace host {

// Directories in the order to search them; those that cannot be worked out
// are left out.
std::vector<std::string> data_directories();

} // namespace host
