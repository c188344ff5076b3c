#include "quillo/packed_output.h"

#include <algorithm>

#include "tiles/tile_source_writer.h"
#include "tiles/tile_text.h"

namespace quillo {

namespace {

// A block's bytes as data lines: a row line each, from the writer's table,
// or, where the syntax puts several on a line, spelled here in pieces of
// about the writer's block.
void WriteDataLines(const PackedBlock& block, Syntax syntax, TileSourceWriter& writer) {
  if (FormOf(syntax).packed_bytes_a_line == 1) {
    block.bytes([&](std::span<const uint8_t> bytes) { writer.Rows(bytes); });
    return;
  }
  constexpr size_t kPiece = size_t{1} << 16;
  std::string lines;
  size_t column = 0;
  block.bytes([&](std::span<const uint8_t> bytes) {
    for (size_t at = 0; at < bytes.size(); at += kPiece) {
      AppendPackedBytes(syntax, bytes.subspan(at, std::min(kPiece, bytes.size() - at)), column, lines);
      writer.Bytes(lines);
      lines.clear();
    }
  });
  writer.Bytes(EndOfDataLines(column));
}

}  // namespace

void WritePackedSource(const PackedData& data, Syntax syntax, const WriteBytes& write) {
  TileSourceWriter writer(syntax, RowLayout::kData, write);
  writer.Bytes(PackedHeader(syntax, data.tiles, data.bit_count));
  for (const PackedBlock& block : data.blocks) {
    if (block.labelled) {
      writer.Bytes(DataStart(syntax, block.label, block.count, block.size));
    }
    WriteDataLines(block, syntax, writer);
    if (block.size == 0) writer.Bytes(EmptyDataFiller(syntax));
    if (block.labelled) {
      writer.Bytes(DataEnd(syntax));
      writer.Bytes(SizeLineAfter(syntax, block.label));
    }
  }
  writer.Finish();
}

namespace {

// The bytes of the block that holds `part`, as they are: --syntax bin.
PackedForm BytesOf(Part part) {
  return [part](const PackedData& data, const WriteBytes& write) {
    for (const PackedBlock& block : data.blocks) {
      if (block.part == part) block.bytes([&](std::span<const uint8_t> bytes) { write(AsText(bytes)); });
    }
  };
}

}  // namespace

std::vector<PackedOutput> PackedOutputs(const Options& options) {
  if (!options.packed_bytes) {
    return {{options.output, [&options](const PackedData& data, const WriteBytes& write) {
               WritePackedSource(data, options.syntax, write);
             }}};
  }
  std::vector<PackedOutput> outputs = {{options.output, BytesOf(Part::kData)}};
  for (const PartFile& each : kPartFiles) {
    if (each.asked(options)) outputs.push_back({*(options.*each.file), BytesOf(each.part)});
  }
  return outputs;
}

std::optional<std::string> PackedOutputRefusal(const Options& options) {
  for (const PartFile& each : kPartFiles) {
    const bool named = (options.*each.file).has_value();
    if (named && !options.packed_bytes) {
      return std::string(each.option) + " is for --syntax bin, which writes each part in a file of its own";
    }
    if (named && !each.asked(options)) {
      return std::string(each.option) + " names the file of what " + std::string(each.asked_by) +
             " asks for: give " + std::string(each.asked_by) + " too";
    }
    if (options.packed_bytes && each.asked(options) && !named) {
      return "--syntax bin writes each part in a file of its own: name it with " + std::string(each.option) +
             " FILE";
    }
  }
  if (options.packed_bytes && options.label) return "--syntax bin writes the bytes alone, with no --label";
  return std::nullopt;
}

}  // namespace quillo
