// DOS files on drive C: the program's side of them is declared in pc/dos.h
// with the rest of the DOS run-time; this header is what the PC's own parts
// include for them.
#pragma once

#include <string>

#include "pc/dos.h"

namespace pc::dos {

// The host file behind the DOS path of an existing file, names matched
// without regard to case. A path without a drive is taken from the current
// directory, which is the root of drive C (the run-time never changes it).
// False when there is no such file.
bool find_host_file(const char* path, std::string& host_path);

} // namespace pc::dos
