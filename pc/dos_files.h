// DOS files on drive C: the program's side of them is declared in pc/dos.h
// with the rest of the DOS run-time; this header is what the PC's own parts
// include for them.
#pragma once

#include "pc/dos.h"
