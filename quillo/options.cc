/*
 * Turns the arguments into Options, an answer such as help, or a one-line usage error. Split first
 * pairs each option with its entry in kOptions and its value, applying nothing, because whether an
 * option is allowed depends on the verb, which may stand after it. ParseCommandLine then finds the
 * verb, applies the values in the order given, so that a later one replaces an earlier one, and
 * last makes the checks that need several options at once. The helpers report trouble by throwing
 * UsageError, which ParseCommandLine catches and turns into the result's error.
 */
#include "quillo/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <functional>
#include <iterator>
#include <span>

#include "quillo/packed_output.h"
#include "quillo/quillo_run.h"

namespace quillo {
namespace {

// Read in both directions: ParseCommandLine goes from name to verb, VerbName from verb to name.
struct VerbEntry {
  std::string_view name;
  Verb verb;
};

// The messages for a missing and an unknown verb spell these names out by hand, so a new verb must
// be added there as well as here and in kAllVerbs.
constexpr VerbEntry kVerbs[] = {
    {"pack", Verb::kPack}, {"source", Verb::kSource}, {"bin", Verb::kBin},
    {"png", Verb::kPng},   {"show", Verb::kShow},
};

struct FormEntry {
  std::string_view name;
  InputForm form;
};

// SetFrom lists the names in this order in its message, with " or " before the last.
constexpr FormEntry kForms[] = {
    {"packed", InputForm::kPacked},        {"bin", InputForm::kBin},
    {"source", InputForm::kSource},        {"png", InputForm::kPng},
    {"packed-bin", InputForm::kPackedBin},
};

// A usage error: what is wrong, for the line before the pointer to --help.
struct UsageError {
  std::string what;
};

// The whole text must be the number: "40%" stops at the '%', so end falls short of the text's end
// and nothing is returned. Empty text, a leading space or '+', and a value too large for int come
// back from from_chars as errors.
std::optional<int> NumberIn(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

int NumberOption(std::string_view option, std::string_view text, int low, int high) {
  if (const auto value = NumberIn(text, low, high)) return *value;
  throw UsageError{"--" + std::string(option) + " takes a number from " + std::to_string(low) + " to " +
                   std::to_string(high) + ", not '" + std::string(text) + "'"};
}

void SetBlock(Options& options, std::string_view text) {
  // Whole tiles, of a shape whose sides are one number in the message.
  static_assert(kTileShape.width == kTileShape.height);
  constexpr int kSide = static_cast<int>(kTileShape.width);
  const size_t x = text.find('x');
  const auto width = x == std::string_view::npos ? std::nullopt : NumberIn(text.substr(0, x), kSide, 4096);
  // The test for npos comes first because npos + 1 wraps to 0, and the whole text would then be
  // read as the height.
  const auto height = x == std::string_view::npos ? std::nullopt : NumberIn(text.substr(x + 1), kSide, 4096);
  // Both sides must have parsed before they are dereferenced. With a side of 8, 12 fails the
  // remainder and 4104 has already failed the range.
  if (!width || !height || *width % kSide != 0 || *height % kSide != 0) {
    throw UsageError{"--block takes WxH in pixels, each a multiple of " + std::to_string(kSide) + " from " +
                     std::to_string(kSide) + " to 4096 (e.g. 16x16), not '" + std::string(text) + "'"};
  }
  options.block_width = *width;
  options.block_height = *height;
}

void SetIndex(Options& options, std::string_view text) {
  // A bare --index arrives with an empty value, and so does "--index=": both mean the default
  // step.
  if (text.empty()) {
    options.index = kDefaultIndexStep;
    return;
  }
  const auto step = NumberIn(text, 1, 128);
  // A power of two has a single bit, which step - 1 clears: 8 & 7 is 0, but 3 & 2 is 2. Zero would
  // pass this test too, so the lower bound of 1 above is needed.
  if (!step || (*step & (*step - 1)) != 0) {
    throw UsageError{"--index takes 1, 2, 4, 8, 16, 32, 64 or 128, not '" + std::string(text) + "'"};
  }
  options.index = *step;
}

// The name --syntax takes for the packed bytes alone, beside the table's
// syntaxes of text.
constexpr std::string_view kBytesSyntax = "bin";

void SetSyntax(Options& options, std::string_view text) {
  // Assigned both ways, so that a later --syntax c undoes an earlier --syntax bin. For bin,
  // options.syntax keeps whatever it held before.
  options.packed_bytes = text == kBytesSyntax;
  if (options.packed_bytes) return;
  if (const auto syntax = SyntaxNamed(text)) {
    options.syntax = *syntax;
    return;
  }
  std::string names;
  for (const SyntaxForm& each : kSyntaxes) names += (names.empty() ? "" : ", ") + std::string(each.name);
  throw UsageError{"--syntax takes one of " + names + " or " + std::string(kBytesSyntax) + " (pack), not '" +
                   std::string(text) + "'"};
}

void SetFrom(Options& options, std::string_view text) {
  for (const FormEntry& each : kForms) {
    if (each.name == text) {
      options.from = each.form;
      return;
    }
  }
  std::string names;
  for (const FormEntry& each : kForms) {
    // The last entry is known by its address, so `each` must stay a reference into kForms; a copy
    // would never match.
    if (!names.empty()) names += &each == std::end(kForms) - 1 ? " or " : ", ";
    names += each.name;
  }
  throw UsageError{"--from takes " + names + ", not '" + std::string(text) + "'"};
}

void SetColour(Options& options, std::string_view text) {
  options.colour = MachineNamed(text);
  if (!options.colour) throw UsageError{"--colour takes zx or msx, not '" + std::string(text) + "'"};
}

void SetLabel(Options& options, std::string_view text) {
  // Only the shape of the name is settled here. The words a syntax keeps for itself wait for
  // LabelRefusal, after every option has been applied.
  if (!IsLabelName(text)) {
    throw UsageError{
        "--label takes a name of letters, digits and _ that starts with a letter or _ (at most 64), "
        "not '" +
        std::string(text) + "'"};
  }
  options.label = std::string(text);
}

// A kRequired value is the next argument whatever it looks like, even one that starts with '-'; a
// kOptional one is taken from the next argument only if that is all digits.
enum class Argument { kNone, kRequired, kOptional };

// Tells a value from an input by its digits alone, with no check of range: "--index 3 x" takes the
// 3, and SetIndex then refuses it.
bool IsNumber(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Which verbs take an option: a bit for each Verb.
constexpr unsigned Bit(Verb verb) { return 1u << static_cast<unsigned>(verb); }
// Five verbs, bits 0 to 4. A sixth verb needs 0x3F here, or each option meant for all verbs would
// be refused for it.
constexpr unsigned kAllVerbs = 0x1F;

struct OptionEntry {
  std::string_view name;
  char short_name;  // 0: none
  Argument argument;
  unsigned verbs;
  // Null for help and version, which are answered before anything is applied. The value views a
  // string that ends with the parse, so what is kept must be copied into options. May throw
  // UsageError.
  void (*apply)(Options& options, std::string_view value);
};

// The order matters to LongOption: a name must not stand after two longer names that begin with
// it, since the second would count as ambiguous before the exact name is reached. "colour" already
// stands after one, "colours-out".
const OptionEntry kOptions[] = {
    {"output", 'o', Argument::kRequired, kAllVerbs, [](Options& o, std::string_view v) { o.output = v; }},
    {"force", 'f', Argument::kNone, kAllVerbs, [](Options& o, std::string_view) { o.force = true; }},
    {"quiet", 'q', Argument::kNone, kAllVerbs, [](Options& o, std::string_view) { o.quiet = true; }},
    {"from", 0, Argument::kRequired, kAllVerbs, SetFrom},
    {"syntax", 0, Argument::kRequired, Bit(Verb::kPack) | Bit(Verb::kSource), SetSyntax},
    {"label", 0, Argument::kRequired, Bit(Verb::kPack) | Bit(Verb::kSource), SetLabel},
    {"index", 0, Argument::kOptional, Bit(Verb::kPack), SetIndex},
    {"header", 0, Argument::kRequired, Bit(Verb::kPack),
     [](Options& o, std::string_view v) { o.header = v; }},
    {"index-out", 0, Argument::kRequired, Bit(Verb::kPack),
     [](Options& o, std::string_view v) { o.index_out = v; }},
    {"colours-out", 0, Argument::kRequired, Bit(Verb::kPack),
     [](Options& o, std::string_view v) { o.colours_out = v; }},
    {"map-out", 0, Argument::kRequired, Bit(Verb::kPack),
     [](Options& o, std::string_view v) { o.map_out = v; }},
    {"invert", 0, Argument::kNone, kAllVerbs, [](Options& o, std::string_view) { o.invert = true; }},
    {"threshold", 0, Argument::kRequired, kAllVerbs,
     [](Options& o, std::string_view v) { o.threshold = NumberOption("threshold", v, 0, 100); }},
    {"block", 0, Argument::kRequired, kAllVerbs, SetBlock},
    {"spacing", 0, Argument::kRequired, kAllVerbs,
     [](Options& o, std::string_view v) { o.spacing = NumberOption("spacing", v, 0, 4096); }},
    {"margin", 0, Argument::kRequired, kAllVerbs,
     [](Options& o, std::string_view v) { o.margin = NumberOption("margin", v, 0, 4096); }},
    {"columns", 0, Argument::kRequired, Bit(Verb::kPng) | Bit(Verb::kShow),
     [](Options& o, std::string_view v) { o.columns = NumberOption("columns", v, 1, 1024); }},
    {"scale", 0, Argument::kRequired, Bit(Verb::kPng),
     [](Options& o, std::string_view v) { o.scale = NumberOption("scale", v, 1, 64); }},
    {"numbers", 0, Argument::kNone, Bit(Verb::kShow), [](Options& o, std::string_view) { o.numbers = true; }},
    {"ascii", 0, Argument::kNone, Bit(Verb::kShow), [](Options& o, std::string_view) { o.ascii = true; }},
    {"colour", 0, Argument::kRequired, kAllVerbs, SetColour},
    {"unique", 0, Argument::kNone, Bit(Verb::kPack) | Bit(Verb::kSource) | Bit(Verb::kPng) | Bit(Verb::kShow),
     [](Options& o, std::string_view) { o.unique = true; }},
    {"help", 0, Argument::kNone, kAllVerbs, nullptr},
    {"version", 0, Argument::kNone, kAllVerbs, nullptr},
};

// The long option `name` stands for: itself, or the one option it is the
// start of.
const OptionEntry& LongOption(std::string_view name) {
  // The one prefix match so far. It is returned only after the whole table has been seen, since an
  // exact name further down still wins: "--colour" first meets colours-out, then returns colour.
  // "--s" meets syntax, then spacing, and throws.
  const OptionEntry* found = nullptr;
  for (const OptionEntry& each : kOptions) {
    if (each.name == name) return each;
    if (each.name.starts_with(name)) {
      if (found != nullptr) throw UsageError{"--" + std::string(name) + " could be more than one option"};
      found = &each;
    }
  }
  if (found == nullptr) throw UsageError{"unknown option --" + std::string(name)};
  return *found;
}

const OptionEntry& ShortOption(char name) {
  for (const OptionEntry& each : kOptions) {
    // Entries without a letter hold 0, so a zero byte in the argument must not match them.
    if (name != 0 && each.short_name == name) return each;
  }
  throw UsageError{"unknown option -" + std::string(1, name)};
}

// An option as it came, with its value, for the checks once the verb is known.
struct Given {
  // Points into kOptions, which lives as long as the program; nothing here owns it.
  const OptionEntry* option;
  std::string value;
  // A long name that was cut short is given in full: "--inv" becomes "--invert", while "-o" stays
  // "-o".
  std::string spelled;  // as the user wrote it, for messages
};

// Reads the arguments into options and operands.
void Split(const std::vector<std::string>& args, std::vector<Given>& given,
           std::vector<std::string>& operands) {
  // Counts by index because an option can use up the argument after it by advancing i.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Reached only where "--" is not the value of the option before it, as in "-o --". Operands
    // already found keep their place before the rest.
    if (arg == "--") {
      operands.insert(operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      return;
    }
    if (arg.starts_with("--")) {
      const size_t equals = arg.find('=');
      // Drops the two dashes: in "--index=8" the '=' is at 7, so the name is the 5 characters from
      // 2. Only the first '=' divides, so a value may hold others.
      const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      const OptionEntry& option = LongOption(name);
      std::string value;
      if (equals != std::string::npos) {
        // Even "--force=" with nothing after it is refused, because the '=' itself asks for a
        // value.
        if (option.argument == Argument::kNone) {
          throw UsageError{"--" + std::string(option.name) + " takes no value"};
        }
        value = arg.substr(equals + 1);
      } else if (option.argument == Argument::kRequired) {
        if (i + 1 == args.size()) throw UsageError{"--" + std::string(option.name) + " needs a value"};
        value = args[++i];
      } else if (option.argument == Argument::kOptional && i + 1 < args.size() && IsNumber(args[i + 1])) {
        // "--index 8" as well as "--index=8": a number is never the input
        // right after an option whose value is a number.
        value = args[++i];
      }
      given.push_back({&option, value, "--" + std::string(option.name)});
      continue;
    }
    // A lone "-" is too short for this branch and becomes an operand, the name for standard input.
    if (arg.size() > 1 && arg[0] == '-') {
      // Bundled short options; one that takes a value takes the rest, or
      // the next argument.
      for (size_t at = 1; at < arg.size(); ++at) {
        const OptionEntry& option = ShortOption(arg[at]);
        std::string value;
        // Among the options with a letter, only -o takes a value. There is no branch for
        // kOptional, so an option of that kind given a letter would get an empty value here.
        if (option.argument == Argument::kRequired) {
          if (at + 1 < arg.size()) {
            value = arg.substr(at + 1);
          } else if (i + 1 < args.size()) {
            value = args[++i];
          } else {
            throw UsageError{"-" + std::string(1, arg[at]) + " needs a value"};
          }
          given.push_back({&option, value, "-" + std::string(1, arg[at])});
          // The rest of the argument was the value, not more letters: "-oq" names the output "q"
          // and does not set quiet.
          break;
        }
        given.push_back({&option, value, "-" + std::string(1, arg[at])});
      }
      continue;
    }
    operands.push_back(arg);
  }
}

// The outputs the command line names, each a file of its own.
void CheckOutputs(const Options& options) {
  // Stands before the return for other verbs because source takes --syntax too, so its verb mask
  // lets "bin" through.
  if (options.packed_bytes && options.verb != Verb::kPack) {
    throw UsageError{"--syntax bin is pack's: the packed bytes alone (binary tiles are the bin verb's)"};
  }
  if (options.verb != Verb::kPack) return;
  if (const auto refusal = PackedOutputRefusal(options)) throw UsageError{*refusal};
  const std::vector<std::string> names = OutputNames(options);
  for (const std::string& name : names) {
    // ParseCommandLine has already refused an empty --output; this catches the other outputs, such
    // as "--index-out=".
    if (name.empty()) throw UsageError{"an empty file name"};
  }
  if (names.size() < 2) return;
  std::vector<std::string> seen;
  for (const std::string& name : names) {
    // The same file by two spellings (a.bin, ./a.bin) is the same output.
    const std::string normal = name == "-" ? name : std::filesystem::path(name).lexically_normal().string();
    // Compares normalised text without asking the file system, so the outputs need not exist yet.
    if (std::find(seen.begin(), seen.end(), normal) != seen.end()) {
      throw UsageError{"'" + name + "' is named for two outputs; each needs a file of its own"};
    }
    seen.push_back(normal);
  }
}

}  // namespace

// The view is of a literal in the table, so it stays valid. A value outside the table gives an
// empty one.
std::string_view VerbName(Verb verb) {
  for (const VerbEntry& each : kVerbs) {
    if (each.verb == verb) return each.name;
  }
  return {};
}

// After a usage error, options holds whatever was applied before the throw, so callers should read
// it only for kRun.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  try {
    std::vector<Given> given;
    std::vector<std::string> operands;
    Split(args, given, operands);
    for (const Given& each : given) {
      // Help wins in either order: it overwrites version, while version is set only if nothing has
      // been asked for yet.
      if (each.option->name == "help") parsed.kind = ParsedCommandLine::kHelp;
      if (each.option->name == "version" && parsed.kind == ParsedCommandLine::kRun) {
        parsed.kind = ParsedCommandLine::kVersion;
      }
    }
    // Returns before the verb and the values are looked at, so "--help" needs no verb. Split has
    // already run, so an unknown option is still an error.
    if (parsed.kind != ParsedCommandLine::kRun) return parsed;
    if (operands.empty()) throw UsageError{"no verb: pack, source, bin, png or show"};
    const VerbEntry* verb = nullptr;
    for (const VerbEntry& each : kVerbs) {
      if (each.name == operands[0]) verb = &each;
    }
    if (verb == nullptr)
      throw UsageError{"unknown verb '" + operands[0] + "': pack, source, bin, png or show"};
    parsed.options.verb = verb->verb;
    for (const Given& each : given) {
      // Checked before apply, so a foreign option is reported as such and not for its value:
      // "source --index=3" hears that --index is not an option of source.
      if ((each.option->verbs & Bit(verb->verb)) == 0) {
        throw UsageError{each.spelled + " is not an option of " + std::string(verb->name)};
      }
      each.option->apply(parsed.options, each.value);
    }
    if (operands.size() < 2) throw UsageError{"no input: name a file, or - for standard input"};
    if (operands.size() > 2) throw UsageError{"one input at a time ('" + operands[2] + "' is a second)"};
    parsed.options.input = operands[1];
    if (parsed.options.input.empty() || parsed.options.output.empty()) throw UsageError{"an empty file name"};
    // With colours the ink follows from them, not from a threshold.
    for (const Given& each : given) {
      // Looks at what was given, not at the resulting values: "--threshold 50" equals the default
      // and would leave no trace in options.
      if (parsed.options.colour && (each.option->name == "invert" || each.option->name == "threshold"))
        throw UsageError{"--colour takes no " + each.spelled + ": the colours say which pixels are ink"};
    }
    if (parsed.options.colour && parsed.options.from == InputForm::kPackedBin)
      throw UsageError{"--colour takes no --from packed-bin: the packed bytes alone hold no colours"};
    // Known only once --syntax, wherever it stands, is read.
    if (parsed.options.label) {
      if (const auto refusal = LabelRefusal(parsed.options.syntax, *parsed.options.label))
        throw UsageError{*refusal};
    }
    // Comes last because it compares the outputs with --syntax, --index, --colour and --unique,
    // any of which may stand after them.
    CheckOutputs(parsed.options);
  } catch (const UsageError& error) {
    parsed.kind = ParsedCommandLine::kUsageError;
    parsed.error = error.what;
  }
  return parsed;
}

}  // namespace quillo
