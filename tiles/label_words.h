// The words each syntax's assembler (or compiler) reads as its own where a
// label stands: in the lines quillo writes ("NAME:", the count constant,
// the index's label) and in "ld hl,NAME", "ld a,(NAME)", "ld de,NAME+8" and
// ".dw NAME". Found by trying every Z80 register, condition and mnemonic,
// the directives and operators and the C keywords, in lower, upper and
// mixed case, with the assembler itself: the word is here when it fails or
// assembles to other bytes than an ordinary name. The assemblers ignore
// case in them; C does not. tests/quillo/label_words_test.cc tries each
// again. Only the syntax table (syntaxes.h) reads this.
#pragma once

#include <string_view>

namespace quillo::label_words {

// GNU as reads a register's name as the register wherever it stands;
// mnemonics and conditions are names to it.
inline constexpr std::string_view kGnuRegisters[] = {
    "a",  "b",  "c",  "d",  "e",  "f",  "h",   "l",   "i",   "r",   "af",
    "bc", "de", "hl", "sp", "ix", "iy", "ixh", "ixl", "iyh", "iyl",
};

// ASM80 takes a register's name for a label where a number stands, but
// "ld a,(NAME)" reads the pointer pairs and index halves as registers.
inline constexpr std::string_view kAsm80Registers[] = {"bc",  "de",  "hl",  "ix", "iy",
                                                       "ixh", "ixl", "iyh", "iyl"};

// z80asm: the pointer pairs and sp.
inline constexpr std::string_view kZ80asmRegisters[] = {"bc", "de", "hl", "sp", "ix", "iy"};

// pasmo reserves every register, condition, mnemonic, directive and
// operator of its own (its manual says so; F is no register to it).
inline constexpr std::string_view kPasmoRegisters[] = {
    "a",  "b",  "c",  "d",  "e",  "h",  "l",   "i",   "r",   "af",
    "bc", "de", "hl", "sp", "ix", "iy", "ixh", "ixl", "iyh", "iyl",
};
inline constexpr std::string_view kPasmoConditions[] = {"nz", "z", "nc", "po", "pe", "p", "m"};
inline constexpr std::string_view kPasmoMnemonics[] = {
    "adc",  "add",  "and",  "bit",  "call", "ccf",  "cp",  "cpd",  "cpdr", "cpi",  "cpir", "cpl",
    "daa",  "dec",  "di",   "djnz", "ei",   "ex",   "exx", "halt", "im",   "in",   "inc",  "ind",
    "indr", "ini",  "inir", "jp",   "jr",   "ld",   "ldd", "lddr", "ldi",  "ldir", "neg",  "nop",
    "or",   "otdr", "otir", "out",  "outd", "outi", "pop", "push", "res",  "ret",  "reti", "retn",
    "rl",   "rla",  "rlc",  "rlca", "rld",  "rr",   "rra", "rrc",  "rrca", "rrd",  "rst",  "sbc",
    "scf",  "set",  "sla",  "sll",  "sra",  "srl",  "sub", "xor",
};
inline constexpr std::string_view kPasmoDirectives[] = {
    "db",    "defb", "defl", "defm",   "defs",  "defw",    "ds",     "dw",      "else", "end",
    "endif", "endm", "endp", "equ",    "exitm", "if",      "incbin", "include", "irp",  "local",
    "macro", "org",  "proc", "public", "rept",  "defined", "eq",     "ge",      "gt",   "high",
    "le",    "low",  "lt",   "mod",    "ne",    "not",     "nul",    "shl",     "shr",
};

// C's keywords, C23's among them (a compiler of C23 refuses them, though
// an older one takes them), gcc's _Decimal types and the asm and typeof
// of its default C. Names that start with "__" are the compilers' (gcc's
// __asm__, SDCC's __at): the syntax table refuses that start.
inline constexpr std::string_view kCKeywords[] = {
    "auto",       "break",      "case",           "char",
    "const",      "continue",   "default",        "do",
    "double",     "else",       "enum",           "extern",
    "float",      "for",        "goto",           "if",
    "inline",     "int",        "long",           "register",
    "restrict",   "return",     "short",          "signed",
    "sizeof",     "static",     "struct",         "switch",
    "typedef",    "union",      "unsigned",       "void",
    "volatile",   "while",      "_Alignas",       "_Alignof",
    "_Atomic",    "_Bool",      "_Complex",       "_Generic",
    "_Imaginary", "_Noreturn",  "_Static_assert", "_Thread_local",
    "alignas",    "alignof",    "bool",           "constexpr",
    "false",      "nullptr",    "static_assert",  "thread_local",
    "true",       "typeof",     "typeof_unqual",  "_BitInt",
    "_Decimal32", "_Decimal64", "_Decimal128",    "asm",
};

}  // namespace quillo::label_words
