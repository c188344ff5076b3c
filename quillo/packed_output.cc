#include "quillo/packed_output.h"

#include "tiles/tile_source_writer.h"
#include "tiles/tile_text.h"

namespace quillo {

void WritePackedSource(const PackedData& data, Syntax syntax, const WriteBytes& write) {
  TileSourceWriter writer(syntax, RowLayout::kData, write);
  writer.Bytes(PackedHeader(syntax, data.tiles, data.bit_count) + MarkLines(syntax, data.marks));
  for (const PackedBlock& block : data.blocks) {
    if (block.labelled) {
      for (const NamedValue& constant : block.constants)
        writer.Bytes(ConstantLine(syntax, constant.name, constant.value));
      writer.Bytes(DataStart(syntax, block.label, std::nullopt));
    }
    block.bytes([&](std::span<const uint8_t> bytes) { writer.Rows(bytes); });
    if (block.size == 0) writer.Bytes(EmptyDataFiller(syntax));
    if (block.labelled) writer.Bytes(DataEnd(syntax));
  }
  writer.Finish();
}

std::vector<PackedOutput> PackedOutputs(const Options& /*options*/) { return {{0, WritePackedSource}}; }

}  // namespace quillo
