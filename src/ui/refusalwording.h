// How the window words a replacement it cannot make: shared by Compress &
// Replace, a dropped file and Replace All from Folder.
#pragma once

#include <QString>
#include <cstddef>

#include "rom/archiverepack.h"

// The sentence for a refusal of the archives' limits; DataLength is the
// change's, for DataTooLong.
QString RefusalText(const TRepackProblem& Problem, std::size_t DataLength);
