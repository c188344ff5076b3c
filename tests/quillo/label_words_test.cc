// The words each syntax keeps from labels (its LabelRules), held against the
// assembler or compiler it is for: quillo refuses each as a usage error
// naming it, and each really breaks that assembler where a label stands,
// in the case the syntax's rules say it is reserved in. A few ordinary
// names, some of them another syntax's words, pass both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "testing/process_runner.h"
#include "testing/temp_dir.h"
#include "tiles/tile_text.h"

namespace quillo::e2e {
namespace {

using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

const std::filesystem::path kTiles = QUILLO_SOURCE_DIR "/examples/tiles.bin";

testing::Result RunIn(const std::filesystem::path& dir, const std::string& program,
                      const std::vector<std::string>& args) {
  return testing::RunProcess({.program = program, .args = args, .dir = dir});
}

// Whether every command ran and ended with status 0, in `dir`.
bool AllRun(const std::filesystem::path& dir, const std::vector<std::vector<std::string>>& commands) {
  for (const std::vector<std::string>& command : commands) {
    if (RunIn(dir, command[0], {command.begin() + 1, command.end()}).status != 0) return false;
  }
  return true;
}

// An assembler or compiler, and what it makes of a program that takes in
// quillo's packed output and uses its label the ways a label is used:
// the bytes it makes, or empty when it refuses the program.
struct Tool {
  const char* name;
  Syntax syntax;
  std::vector<std::string> programs;  // what must be installed
  // Reserved by a start, not a word: names that show it (empty: none).
  std::vector<std::string> with_reserved_start;
  // Names that are no word of this syntax: another's words among them.
  std::vector<std::string> ordinary;
  std::function<std::string(const std::filesystem::path& dir, const std::string& label)> build;
  // Words of the syntax that the tools installed here are too old to
  // refuse: quillo refuses them, but they do not break the build.
  std::vector<std::string> newer_words = {};
};

void PrintTo(const Tool& tool, std::ostream* out) { *out << tool.name; }

// An assembler's program: the label where a number, a pointer, an
// expression and a data word stand, then the packed file taken in.
std::string AssemblerProgram(const std::string& words, const std::string& include, const std::string& label) {
  return "        jp main\n" + words + " " + label + ", " + label + "_TILES, " + label + "_INDEX\nmain:\n" +
         "        ld hl," + label + "\n        ld bc," + label + "_TILES\n        ld a,(" + label + ")\n" +
         "        ld de," + label + "+8\n        halt\n" + include + " \"packed.inc\"\n";
}

std::string Binary(const std::filesystem::path& dir, bool built, const char* file) {
  return built && std::filesystem::exists(dir / file) ? ReadFile((dir / file).string()) : std::string();
}

const std::string kAsm80 = QUILLO_ASM80;

// C23 made these keywords; this machine's gcc and SDCC are older and take
// them as names, which a compiler of C23 does not.
const std::vector<std::string> kC23Keywords = {"alignas", "alignof",       "bool",          "constexpr",
                                               "false",   "nullptr",       "static_assert", "thread_local",
                                               "true",    "typeof_unqual", "_BitInt"};

std::vector<Tool> Tools() {
  return {
      {"gnu",
       Syntax::kGnu,
       {"z80-unknown-coff-as"},
       {},
       {"tiles", "font_8x8", "nz", "ld", "pc", "_tiles", "Hl2"},
       [](const std::filesystem::path& dir, const std::string& label) {
         WriteFile((dir / "p.asm").string(), AssemblerProgram(" .dw", " .include", label));
         return Binary(dir,
                       AllRun(dir, {{"z80-unknown-coff-as", "-o", "p.o", "p.asm"},
                                    {"z80-unknown-coff-ld", "-Ttext=0", "-o", "p.elf", "p.o"},
                                    {"z80-unknown-coff-objcopy", "-O", "binary", "p.elf", "p.bin"}}),
                       "p.bin");
       }},
      {"asm80",
       Syntax::kAsm80,
       {kAsm80},
       {"_", "_tiles", "_Font"},
       {"tiles", "a", "sp", "LD", "nz", "tiles_"},
       [](const std::filesystem::path& dir, const std::string& label) {
         WriteFile((dir / "p.asm").string(), AssemblerProgram(" .dw", " .include", label));
         return Binary(dir, AllRun(dir, {{kAsm80, "-m", "Z80", "-t", "hex", "-o", "p.hex", "p.asm"}}),
                       "p.hex");
       }},
      {"pasmo",
       Syntax::kPasmo,
       {"pasmo"},
       {},
       {"tiles", "Sprites2", "f", "pc", "hlx", "_ld", "ifdef"},
       [](const std::filesystem::path& dir, const std::string& label) {
         WriteFile((dir / "p.asm").string(), AssemblerProgram(" dw", " include", label));
         return Binary(dir, AllRun(dir, {{"pasmo", "p.asm", "p.bin"}}), "p.bin");
       }},
      {"z80asm",
       Syntax::kZ80asm,
       {"z80asm"},
       {},
       {"tiles", "a", "ld", "nz", "af", "org"},
       [](const std::filesystem::path& dir, const std::string& label) {
         WriteFile((dir / "p.asm").string(), AssemblerProgram(" dw", " include", label));
         return Binary(dir, AllRun(dir, {{"z80asm", "-o", "p.bin", "p.asm"}}), "p.bin");
       }},
      // gcc in its own default C, and SDCC for the Z80: a word that either
      // refuses breaks the syntax.
      {"c",
       Syntax::kC,
       {"gcc", "sdcc"},
       {"__at", "__asm__", "__critical", "__attribute__", "__int128", "__sfr"},
       {"tiles", "INT", "Bool", "at", "_x", "hl"},
       [](const std::filesystem::path& dir, const std::string& label) {
         const std::string use = "unsigned use(void) { return " + label + "[0] + " + label + "_TILES + " +
                                 label + "_INDEX[0]; }\n";
         WriteFile((dir / "p.c").string(), "#include \"packed.inc\"\n" + use);
         const bool built =
             AllRun(dir, {{"gcc", "-c", "-o", "p.o", "p.c"}, {"sdcc", "-mz80", "-c", "-o", "p.rel", "p.c"}});
         return built ? std::string("compiled") : std::string();
       },
       kC23Keywords},
  };
}

// The name quillo packs with, then replaced by the name under test.
constexpr char kProbe[] = "probe";

class LabelWordsTest : public ::testing::TestWithParam<Tool> {
 protected:
  void SetUp() override {
    for (const std::string& program : GetParam().programs) {
      if (!Installed(program)) {
        if (std::getenv("CI")) FAIL() << program << " is not installed";
        GTEST_SKIP() << program << " is not installed (.ci/install-packages installs it)";
      }
    }
    const testing::Result packed = Quillo(kProbe);
    ASSERT_EQ(packed.status, 0) << packed.errors;
    packed_ = packed.output;
    reference_ = Built(kProbe);
    ASSERT_FALSE(reference_.empty()) << GetParam().name << " refuses the program with an ordinary label";
  }

  static bool Installed(const std::string& program) {
    if (program.empty() || program.ends_with("NOTFOUND")) return false;
    if (program.find('/') != std::string::npos) return std::filesystem::exists(program);
    return RunIn({}, "sh", {"-c", "command -v " + program}).status == 0;
  }

  // quillo pack with `label` in this syntax, with the count and the index.
  testing::Result Quillo(const std::string& label) const {
    return RunIn({}, QUILLO_QUILLO_BINARY,
                 {"pack", "-q", "--syntax", std::string(NameOf(GetParam().syntax)), "--label", label,
                  "--index=4", kTiles.string()});
  }

  // What the tool makes with `label` in quillo's output and in the program.
  std::string Built(const std::string& label) const {
    ScopedTempDir dir;
    std::string packed = packed_;
    for (size_t at = packed.find(kProbe); at != std::string::npos;
         at = packed.find(kProbe, at + label.size())) {
      packed.replace(at, std::string(kProbe).size(), label);
    }
    WriteFile(dir.File("packed.inc"), packed);
    return GetParam().build(dir.path(), label);
  }

  // quillo refuses `label` naming it, and the tool does not take it.
  void ExpectRefusedAndBreaking(const std::string& label, bool breaks_here = true) const {
    const testing::Result refused = Quillo(label);
    EXPECT_EQ(refused.status, 2) << label;
    EXPECT_NE(refused.errors.find("'" + label + "'"), std::string::npos) << refused.errors;
    if (breaks_here) {
      EXPECT_NE(Built(label), reference_) << GetParam().name << " takes the label " << label;
    }
  }

  std::string packed_;
  std::string reference_;
};

// A word in the case its index picks: lower, upper or capitalised where
// the syntax reserves it in any case.
std::string InSomeCase(std::string_view word, size_t index, bool any_case) {
  std::string spelled(word);
  if (!any_case) return spelled;
  for (size_t i = 0; i < spelled.size(); ++i) {
    const bool upper = index % 3 == 1 || (index % 3 == 2 && i == 0);
    if (upper && spelled[i] >= 'a' && spelled[i] <= 'z')
      spelled[i] = static_cast<char>(spelled[i] - 'a' + 'A');
  }
  return spelled;
}

TEST_P(LabelWordsTest, EachReservedWordIsRefusedAndBreaksTheAssembler) {
  const LabelRules& rules = FormOf(GetParam().syntax).labels;
  size_t index = 0;
  for (const ReservedWords& group : rules.reserved) {
    for (const std::string_view word : group.words) {
      const std::vector<std::string>& newer_words = GetParam().newer_words;
      const bool newer = std::find(newer_words.begin(), newer_words.end(), word) != newer_words.end();
      ExpectRefusedAndBreaking(InSomeCase(word, index++, rules.any_case), !newer);
    }
  }
  EXPECT_GT(index, 0u);
  for (const std::string& name : GetParam().with_reserved_start) {
    EXPECT_TRUE(name.starts_with(rules.reserved_start)) << name;
    ExpectRefusedAndBreaking(name);
  }
}

TEST_P(LabelWordsTest, OrdinaryNamesPassQuilloAndTheAssembler) {
  for (const std::string& name : GetParam().ordinary) {
    EXPECT_EQ(Quillo(name).status, 0) << name;
    EXPECT_EQ(Built(name), reference_) << GetParam().name << " does not take the label " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Syntaxes, LabelWordsTest, ::testing::ValuesIn(Tools()),
                         [](const ::testing::TestParamInfo<Tool>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quillo::e2e
