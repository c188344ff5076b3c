/*
 * Feeds ParseCommandLine tables of argument lists, written as main passes them on, without the
 * program's name. Accepted lines are judged by a predicate on the options, refused ones by the
 * full text of the error, so rewording a message or adding a name to a list such as --syntax's
 * means changing the text here too. Each case is parsed from fresh Options, so their order does
 * not matter. Two further tests cover the values of --block and the precedence of help and
 * version.
 */
#include "quillo/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quillo {
namespace {

using Args = std::vector<std::string>;

// The shortened names hold only while they stay unique: --out belongs to output alone, --sp parts
// spacing from syntax and scale, and --mar parts margin from map-out. A new option that shares one
// of these beginnings turns its case into a usage error.
TEST(OptionsTest, GetoptLongSpellingsAllMeanTheSame) {
  struct Case {
    Args args;
    // A predicate instead of a whole expected Options, so a case states only the fields it is
    // about and a new field with a default breaks none of them.
    std::function<bool(const Options&)> holds;
  };
  // The --index cases pin down when the next argument is its value: "x" is not all digits and
  // stays the input, "16" is taken and the input follows, and at the end of the line there is
  // nothing to take. In "-qfo x in" the two flags are set first, then o finds no letters left and
  // takes "x". The label "ld" passes for source because the default gnu syntax accepts it, though
  // it is a mnemonic.
  const Case cases[] = {
      {{"pack", "in.z80"}, [](const Options& o) { return o.verb == Verb::kPack && o.input == "in.z80"; }},
      {{"pack", "-o", "out.z80", "in.z80"}, [](const Options& o) { return o.output == "out.z80"; }},
      {{"pack", "-oout.z80", "in.z80"}, [](const Options& o) { return o.output == "out.z80"; }},
      {{"pack", "--output=out.z80", "in.z80"}, [](const Options& o) { return o.output == "out.z80"; }},
      {{"pack", "--output", "out.z80", "in.z80"}, [](const Options& o) { return o.output == "out.z80"; }},
      {{"pack", "--out", "o", "in.z80"}, [](const Options& o) { return o.output == "o"; }},  // a prefix
      {{"pack", "in.z80", "-fq"}, [](const Options& o) { return o.force && o.quiet; }},      // options last
      {{"pack", "-qfo", "x", "in"}, [](const Options& o) { return o.force && o.quiet && o.output == "x"; }},
      {{"pack", "--", "-f"}, [](const Options& o) { return o.input == "-f" && !o.force; }},
      {{"pack", "-"}, [](const Options& o) { return o.input == "-" && o.output == "-"; }},
      {{"pack", "--syntax=pasmo", "x"}, [](const Options& o) { return o.syntax == Syntax::kPasmo; }},
      {{"pack", "--label", "font", "x"}, [](const Options& o) { return o.label == "font"; }},
      // Each syntax's own words only: C minds the case, GNU as takes mnemonics.
      {{"pack", "--label=INT", "--syntax=c", "x"}, [](const Options& o) { return o.label == "INT"; }},
      {{"source", "--label=ld", "x"}, [](const Options& o) { return o.label == "ld"; }},
      {{"pack", "--index", "x"},
       [](const Options& o) { return o.index == kDefaultIndexStep && o.input == "x"; }},
      {{"pack", "--index=1", "x"}, [](const Options& o) { return o.index == 1; }},
      {{"pack", "--index", "16", "x"}, [](const Options& o) { return o.index == 16 && o.input == "x"; }},
      {{"pack", "x", "--index"},
       [](const Options& o) { return o.index == kDefaultIndexStep && o.input == "x"; }},
      {{"pack", "--from", "bin", "x"}, [](const Options& o) { return o.from == InputForm::kBin; }},
      {{"bin", "--block=16x24", "--invert", "x"},
       [](const Options& o) { return o.block_width == 16 && o.block_height == 24 && o.invert; }},
      {{"png", "--columns=4", "--scale", "3", "x"},
       [](const Options& o) { return o.columns == 4 && o.scale == 3; }},
      {{"show", "--numbers", "--ascii", "x"}, [](const Options& o) { return o.numbers && o.ascii; }},
      {{"bin", "x"}, [](const Options& o) { return o.threshold == 50; }},
      {{"pack", "--threshold", "30", "--invert", "x"},
       [](const Options& o) { return o.threshold == 30 && o.invert; }},
      {{"bin", "x"}, [](const Options& o) { return o.spacing == 0 && o.margin == 0; }},
      {{"show", "--sp=1", "--mar", "2", "x"},
       [](const Options& o) { return o.spacing == 1 && o.margin == 2; }},
      {{"pack", "--syntax=bin", "--index", "--index-out", "i.bin", "-o", "d.bin", "x"},
       [](const Options& o) { return o.packed_bytes && o.index && o.index_out == "i.bin"; }},
      {{"pack", "--syntax=bin", "--colour=msx", "--unique", "--colours-out", "c.bin", "--map-out=m.bin", "-o",
        "d.bin", "x"},
       [](const Options& o) { return o.colours_out == "c.bin" && o.map_out == "m.bin"; }},
      // The last --syntax counts, as for every option.
      {{"pack", "--syntax=bin", "--syntax=c", "x"},
       [](const Options& o) { return !o.packed_bytes && o.syntax == Syntax::kC; }},
      {{"bin", "--from=packed-bin", "x"}, [](const Options& o) { return o.from == InputForm::kPackedBin; }},
      // Standard output takes the data, which includes the header by its name.
      {{"pack", "--syntax=c", "--header", "inc/t.h", "x"},
       [](const Options& o) { return o.header == "inc/t.h" && o.output == "-"; }},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    // Stops the test at a refused line, since the predicate would then read options only partly
    // filled in. The message uses args[1], so each case needs at least two arguments.
    ASSERT_EQ(parsed.kind, ParsedCommandLine::kRun) << c.args[1] << ": " << parsed.error;
    // Prints the whole argument list, because the lambda that failed cannot be shown.
    EXPECT_TRUE(c.holds(parsed.options)) << ::testing::PrintToString(c.args);
  }
}

// Each line has one thing wrong, so the text does not depend on which check comes first. The
// errors come from different stages: Split for unknown names and missing values, the setters for
// bad values, and ParseCommandLine for the verb, the input and options that do not go together.
TEST(OptionsTest, UsageErrorsSayWhatIsWrong) {
  struct Case {
    Args args;
    std::string error;
  };
  // The numbers are chosen so that each half of a check is met alone. For --index, 3 is in range
  // but not a power of two, while 256 is a power of two but over 128. For --block, 12 is in range
  // but no multiple of 8, while 4104 is 513 times 8 but over 4096. "-1" parses and falls below the
  // range; "40%" and "2x" leave text after the number. The empty list checks that the verb is not
  // read from operands that are not there.
  const Case cases[] = {
      {{}, "no verb: pack, source, bin, png or show"},
      {{"squash", "x"}, "unknown verb 'squash': pack, source, bin, png or show"},
      {{"pack"}, "no input: name a file, or - for standard input"},
      {{"pack", "a", "b"}, "one input at a time ('b' is a second)"},
      {{"pack", "--bogus", "x"}, "unknown option --bogus"},
      {{"pack", "-z", "x"}, "unknown option -z"},
      {{"pack", "x", "-o"}, "-o needs a value"},
      {{"pack", "x", "--output"}, "--output needs a value"},
      {{"pack", "--force=yes", "x"}, "--force takes no value"},
      {{"pack", "--s", "gnu", "x"}, "--s could be more than one option"},
      {{"pack", "--syntax=tasm", "x"},
       "--syntax takes one of gnu, asm80, sjasmplus, spasm, pasmo, z80asm, c or bin (pack), not 'tasm'"},
      {{"pack", "--label=9lives", "x"},
       "--label takes a name of letters, digits and _ that starts with a letter or _ (at most 64), not "
       "'9lives'"},
      // Refused whichever comes first, --label or the --syntax it is for.
      {{"pack", "--label=int", "--syntax=c", "x"},
       "--label 'int' is a keyword in the c syntax; choose another name"},
      {{"source", "--syntax=pasmo", "--label=Nz", "x"},
       "--label 'Nz' is a condition in the pasmo syntax; choose another name"},
      {{"pack", "--label=HL", "x"}, "--label 'HL' is a register in the gnu syntax; choose another name"},
      {{"pack", "--syntax=asm80", "--label=_tiles", "x"},
       "--label '_tiles' starts with '_', which the asm80 syntax takes for no label; choose another name"},
      {{"pack", "--index=3", "x"}, "--index takes 1, 2, 4, 8, 16, 32, 64 or 128, not '3'"},
      {{"pack", "--index=256", "x"}, "--index takes 1, 2, 4, 8, 16, 32, 64 or 128, not '256'"},
      {{"pack", "--from=gif", "x"}, "--from takes packed, bin, source, png or packed-bin, not 'gif'"},
      {{"pack", "--block=12x8", "x"},
       "--block takes WxH in pixels, each a multiple of 8 from 8 to 4096 (e.g. 16x16), not '12x8'"},
      {{"pack", "--block=4104x8", "x"},
       "--block takes WxH in pixels, each a multiple of 8 from 8 to 4096 (e.g. 16x16), not '4104x8'"},
      {{"bin", "--threshold=101", "x"}, "--threshold takes a number from 0 to 100, not '101'"},
      {{"bin", "--threshold=40%", "x"}, "--threshold takes a number from 0 to 100, not '40%'"},
      {{"bin", "--spacing=-1", "x"}, "--spacing takes a number from 0 to 4096, not '-1'"},
      {{"bin", "--margin=4097", "x"}, "--margin takes a number from 0 to 4096, not '4097'"},
      {{"png", "--columns=0", "x"}, "--columns takes a number from 1 to 1024, not '0'"},
      {{"png", "--scale=2x", "x"}, "--scale takes a number from 1 to 64, not '2x'"},
      {{"bin", "--syntax=c", "x"}, "--syntax is not an option of bin"},
      {{"source", "--index", "x"}, "--index is not an option of source"},
      {{"pack", "--numbers", "x"}, "--numbers is not an option of pack"},
      {{"png", "--map-out=m.bin", "x"}, "--map-out is not an option of png"},
      {{"bin", "--colour=zx", "--from=packed-bin", "x"},
       "--colour takes no --from packed-bin: the packed bytes alone hold no colours"},
      {{"pack", "-o", "", "x"}, "an empty file name"},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    // Expectations, not assertions, so one run reports every line that fails.
    EXPECT_EQ(parsed.kind, ParsedCommandLine::kUsageError) << ::testing::PrintToString(c.args);
    // Compared as a whole. A line that is wrongly accepted leaves the error empty, so it fails
    // here as well.
    EXPECT_EQ(parsed.error, c.error) << ::testing::PrintToString(c.args);
  }
}

// Covers the checks that need the whole command line: which parts --syntax bin must be given a
// file for, which outputs go with which options, and whether two outputs share a name. A part
// without its file and a file without its part are both refused.
TEST(OptionsTest, EachOutputIsAFileOfItsOwn) {
  struct Case {
    Args args;
    std::string error;
  };
  // A case for a doubled name must have all else right, since the refusals for missing or needless
  // options come first: hence --index beside --index-out, and --unique beside --map-out. "./d.bin"
  // is normalised to "d.bin" for the comparison, but the message quotes it as typed. With no -o
  // the output is already "-", so "--index-out=-" alone makes the double. For the include guard,
  // t.h gives T_H_INCLUDED, which the label may not repeat.
  const Case cases[] = {
      {{"source", "--syntax=bin", "x"},
       "--syntax bin is pack's: the packed bytes alone (binary tiles are the bin verb's)"},
      {{"pack", "--syntax=bin", "--index", "-o", "d.bin", "x"},
       "--syntax bin writes each part in a file of its own: name it with --index-out FILE"},
      {{"pack", "--index", "--index-out=i.bin", "x"},
       "--index-out is for --syntax bin, which writes each part in a file of its own"},
      {{"pack", "--syntax=bin", "--index-out=i.bin", "-o", "d.bin", "x"},
       "--index-out names the file of what --index asks for: give --index too"},
      {{"pack", "--syntax=bin", "--label=t", "-o", "d.bin", "x"},
       "--syntax bin writes the bytes alone, with no --label"},
      {{"pack", "--syntax=bin", "--colour=zx", "-o", "d.bin", "x"},
       "--syntax bin writes each part in a file of its own: name it with --colours-out FILE"},
      {{"pack", "--syntax=bin", "--unique", "-o", "d.bin", "x"},
       "--syntax bin writes each part in a file of its own: name it with --map-out FILE"},
      {{"pack", "--colour=zx", "--colours-out=c.bin", "x"},
       "--colours-out is for --syntax bin, which writes each part in a file of its own"},
      {{"pack", "--syntax=bin", "--map-out=m.bin", "-o", "d.bin", "x"},
       "--map-out names the file of what --unique asks for: give --unique too"},
      {{"pack", "--syntax=bin", "--colour=zx", "--unique", "--colours-out=m.bin", "--map-out=m.bin", "-o",
        "d.bin", "x"},
       "'m.bin' is named for two outputs; each needs a file of its own"},
      {{"pack", "--syntax=bin", "--index", "--index-out=./d.bin", "-o", "d.bin", "x"},
       "'./d.bin' is named for two outputs; each needs a file of its own"},
      {{"pack", "--syntax=bin", "--index", "--index-out=-", "x"},
       "'-' is named for two outputs; each needs a file of its own"},
      {{"pack", "--syntax=bin", "--index", "--index-out=", "x"}, "an empty file name"},
      {{"pack", "--syntax=pasmo", "--header=t.h", "-o", "t.asm", "x"},
       "--header writes a header of declarations, which only --syntax c has"},
      {{"pack", "--syntax=bin", "--header=t.h", "-o", "t.bin", "x"},
       "--header writes a header of declarations, which only --syntax c has"},
      {{"pack", "--syntax=c", "--header=-", "-o", "t.c", "x"},
       "--header names a file the data includes by its name: not -, nor one with \", \\ or a control "
       "character"},
      {{"pack", "--syntax=c", "--header=my\"art.h", "x"},
       "--header names a file the data includes by its name: not -, nor one with \", \\ or a control "
       "character"},
      {{"pack", "--syntax=c", "--header=art\n.h", "x"},
       "--header names a file the data includes by its name: not -, nor one with \", \\ or a control "
       "character"},
      {{"pack", "--syntax=c", "--header=t.h", "-o", "t.h", "x"},
       "'t.h' is named for two outputs; each needs a file of its own"},
      {{"pack", "--syntax=c", "--label=T_H_INCLUDED", "--header=t.h", "x"},
       "--label 'T_H_INCLUDED' is the header's include guard; choose another name"},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    // Checked beside the text so that an error left in a result of another kind would not pass.
    EXPECT_EQ(parsed.kind, ParsedCommandLine::kUsageError) << ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed.error, c.error) << ::testing::PrintToString(c.args);
  }
}

TEST(OptionsTest, BlockTakesTwoMultiplesOfEightJoinedByX) {
  // Each value breaks the form in its own way. "", "16" and "16X16" have no small x to divide at;
  // "16x" and "x16" leave one side empty. "16x16x" divides at the first x, so the height is "16x",
  // and "16 x16" leaves a space after the width. Zero is a multiple of 8 but below the least side,
  // and -8 parses and is too small as well.
  for (const char* bad :
       {"", "16", "16x", "x16", "12x16", "16x0", "0x8", "16x16x", "-8x8", "16 x16", "16X16"}) {
    // The value is joined with '=', so the empty one reaches SetBlock as a value that was given.
    const ParsedCommandLine parsed = ParseCommandLine({"bin", std::string("--block=") + bad, "x"});
    // The text alone is enough here, since an accepted value would leave the error empty. The same
    // message serves every fault, with the value quoted unchanged.
    EXPECT_EQ(parsed.error,
              "--block takes WxH in pixels, each a multiple of 8 from 8 to 4096 (e.g. 16x16), not '" +
                  std::string(bad) + "'")
        << bad;
  }
}

// Help and version are answered before the verb is looked for, but only after the whole line has
// been split into options and operands.
TEST(OptionsTest, HelpAndVersionAnswerWhateverElseIsThere) {
  EXPECT_EQ(ParseCommandLine({"--help"}).kind, ParsedCommandLine::kHelp);
  // The unknown option is read, whatever its name says: Split throws at it before it comes to
  // --help, so the result is a usage error.
  EXPECT_EQ(ParseCommandLine({"pack", "--bogus-is-never-read", "--help"}).kind,
            ParsedCommandLine::kUsageError);
  // Here the verb and input are sound, and help still replaces the run.
  EXPECT_EQ(ParseCommandLine({"pack", "x", "--help"}).kind, ParsedCommandLine::kHelp);
  EXPECT_EQ(ParseCommandLine({"--version"}).kind, ParsedCommandLine::kVersion);
  // A cut name works for these too, as they are found through the same table; no other option
  // begins with "vers".
  EXPECT_EQ(ParseCommandLine({"--vers"}).kind, ParsedCommandLine::kVersion);
}

}  // namespace
}  // namespace quillo
