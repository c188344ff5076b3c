/*
 * Returns a callable that creates the scratch file only when called and wraps it as a BitSpill
 * forwarding to it; the callable owns its copy of the name, so it may outlive the caller's string.
 */
#include "compressor/scratch_spill.h"

#include <memory>
#include <utility>

namespace quillo {
namespace {

class ScratchSpill final : public BitSpill {
 public:
  explicit ScratchSpill(ScratchFile file) : file_(std::move(file)) {}
  void Write(const uint8_t* bytes, size_t size) override { file_.Write(bytes, size); }
  void Rewind() override { file_.Rewind(); }
  size_t Read(uint8_t* buffer, size_t size) override { return file_.Read(buffer, size); }

 private:
  ScratchFile file_;
};

}  // namespace

MakeSpill SpillToScratch(std::string beside, ScratchOrder order) {
  return [beside = std::move(beside), order]() -> std::unique_ptr<BitSpill> {
    return std::make_unique<ScratchSpill>(ScratchFile::Create(beside, order));
  };
}

}  // namespace quillo
