#pragma once
// Article threads and their beads, handled as the Cos objects of their
// dictionaries. The bead operations that no table offers live here for the
// thread code and the tests.

#include "core/hft/VqTypes.h"

// The validity test of threads and beads: a usable Cos object that is a
// dictionary. Reports the given message (0x40010017) and answers 0 otherwise.
ASBool ThreadObjIsValid(CosObj obj, const char* notObject, const char* notDict);

ASBool VqPDBeadIsValid(PDBead bead);
// N and V of a bead, or the null object when absent; a failure is reported
// and gives the null object.
PDBead VqPDBeadGetNext(PDBead bead);
PDBead VqPDBeadGetPrev(PDBead bead);
