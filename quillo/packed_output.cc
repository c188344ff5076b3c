/*
 * Turns the packed data into source text or raw bytes, one closure for each output.
 * PackedOutputRefusal has to pass the options first, since PackedOutputs dereferences optional
 * file names on the strength of its checks. The closures write nothing until they are called with
 * the data. In source form all blocks go through one writer in list order, and the header, when
 * there is one, is built from the same block list, so labels and constants agree between the two
 * files. In byte form each closure picks out the blocks of its own part.
 */
#include "quillo/packed_output.h"

#include <algorithm>
#include <filesystem>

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
  // The column lives outside the callback, so a line begun in one piece goes on in the next,
  // wherever the block cuts its bytes. A span of 70000 bytes is spelled as 65536 and then 4464,
  // with no line break owed to the cut. What the last line still needs is written once, after all
  // the pieces.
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

void WritePackedSource(const PackedData& data, Syntax syntax, const WriteBytes& write,
                       const std::string& include) {
  TileSourceWriter writer(syntax, RowLayout::kData, write);
  writer.Bytes(PackedHeader(syntax, data.tiles, data.bit_count) + MarkLines(syntax, data.marks));
  if (!include.empty()) writer.Bytes(IncludeLine(syntax, include));
  for (const PackedBlock& block : data.blocks) {
    // Without an include the constants and the size are spelled here; with one, WriteHeader passes
    // both to the declaration, and the label is started without a size.
    if (block.labelled && include.empty()) {
      for (const NamedValue& constant : block.constants)
        writer.Bytes(ConstantLine(syntax, constant.name, constant.value));
      writer.Bytes(DataStart(syntax, block.label, std::nullopt, block.size));
    } else if (block.labelled) {
      writer.Bytes(DataStart(syntax, block.label, std::nullopt));
    }
    WriteDataLines(block, syntax, writer);
    // This goes by the stated size, not by what was written, so a block's size must agree with the
    // bytes it hands on.
    if (block.size == 0) writer.Bytes(EmptyDataFiller(syntax));
    if (block.labelled) {
      writer.Bytes(DataEnd(syntax));
      writer.Bytes(SizeLineAfter(syntax, block.label));
    }
  }
  writer.Finish();
}

void WriteHeader(const PackedData& data, Syntax syntax, const std::string& file, const WriteBytes& write) {
  std::string text = HeaderStart(syntax, IncludeGuard(file));
  for (const PackedBlock& block : data.blocks) {
    if (block.labelled) text += Declaration(syntax, block.label, block.constants, block.size);
  }
  write(text + HeaderEnd(syntax));
}

namespace {

// The name the data's file includes the header by: its file name, beside
// it (a header in another folder is found by the compiler's -I).
std::string IncludedName(const std::string& header) {
  // A name such as inc/tiles.h gives tiles.h, and one that ends in a slash gives an empty name,
  // which IncludableName turns down.
  return std::filesystem::path(header).filename().string();
}

// The header's name as an #include line holds it, between quotes.
bool IncludableName(std::string_view name) {
  // The cast matters where char is signed: the bytes of a UTF-8 name from 0x80 up would otherwise
  // be negative, count as below 32 and be refused.
  return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 32 || c == 127;
  });
}

std::optional<std::string> HeaderRefusal(const Options& options) {
  if (!options.header) return std::nullopt;
  std::string syntaxes;
  for (const SyntaxForm& each : kSyntaxes) {
    if (HasHeader(each.syntax))
      syntaxes += (syntaxes.empty() ? "--syntax " : " or ") + std::string(each.name);
  }
  if (options.packed_bytes || !HasHeader(options.syntax)) {
    return "--header writes a header of declarations, which only " + syntaxes + " has";
  }
  if (*options.header == "-" || !IncludableName(IncludedName(*options.header))) {
    return "--header names a file the data includes by its name: not -, nor one with \", \\ or a control "
           "character";
  }
  const std::string guard = IncludeGuard(IncludedName(*options.header));
  // An absent label never equals the guard. A label that did would be replaced by the preprocessor
  // in the data file once the header had defined the guard.
  if (options.label == guard)
    return "--label '" + guard + "' is the header's include guard; choose another name";
  return std::nullopt;
}

// The bytes of the block that holds `part`, as they are: --syntax bin.
PackedForm BytesOf(Part part) {
  // The part is captured by value because the closure outlives this call. When no block holds the
  // part, nothing is written.
  return [part](const PackedData& data, const WriteBytes& write) {
    for (const PackedBlock& block : data.blocks) {
      if (block.part == part) block.bytes([&](std::span<const uint8_t> bytes) { write(AsText(bytes)); });
    }
  };
}

}  // namespace

std::vector<PackedOutput> PackedOutputs(const Options& options) {
  if (!options.packed_bytes) {
    const std::string include = options.header ? IncludedName(*options.header) : "";
    // The closures keep a reference to the options, which must therefore outlive the returned
    // list; the include name is a local and is copied in.
    std::vector<PackedOutput> outputs = {
        {options.output, [&options, include](const PackedData& data, const WriteBytes& write) {
           WritePackedSource(data, options.syntax, write, include);
         }}};
    if (options.header) {
      outputs.push_back({*options.header, [&options](const PackedData& data, const WriteBytes& write) {
                           WriteHeader(data, options.syntax, IncludedName(*options.header), write);
                         }});
    }
    return outputs;
  }
  std::vector<PackedOutput> outputs = {{options.output, BytesOf(Part::kData)}};
  for (const PartFile& each : kPartFiles) {
    // A part asked for has its file named by now, because PackedOutputRefusal turns away the other
    // case.
    if (each.asked(options)) outputs.push_back({*(options.*each.file), BytesOf(each.part)});
  }
  return outputs;
}

// For the index, --index-out is refused without --syntax bin, and with it when --index is absent;
// --index with --syntax bin is refused when --index-out is absent. The first fault found in table
// order is the one reported.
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
  return HeaderRefusal(options);
}

}  // namespace quillo
