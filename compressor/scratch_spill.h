// The tools' spill for a long bit stream (codec/bit_stream.h): an unnamed
// scratch file (platform/files.h), so that memory stays flat however long
// the stream, and nothing is left behind however the run ends.
#pragma once

#include <string>

#include "codec/bit_stream.h"
#include "platform/files.h"

namespace quillo {

// The scratch file is made the first time the stream spills: in the
// temporary folders or the folder of the file `beside` names, whichever
// `order` tries first. Its failures end the run as the file layer's do.
MakeSpill SpillToScratch(std::string beside, ScratchOrder order = ScratchOrder::kTemporaryFirst);

}  // namespace quillo
