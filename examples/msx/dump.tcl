# openMSX, told to run the cartridge without a display and as fast as it
# can, writes the VRAM and the video chip's 8 registers after 5 seconds of
# the MSX's time (vram.bin and registers.txt, in the folder openMSX
# runs in) and quits:
#   openmsx -machine C-BIOS_MSX1 -carta out/screen.rom -script dump.tcl
set renderer none
set throttle off
after time 5 {
  set vram [open vram.bin w]
  fconfigure $vram -translation binary
  puts -nonewline $vram [debug read_block VRAM 0 16384]
  close $vram
  set registers [open registers.txt w]
  for {set i 0} {$i < 8} {incr i} { puts $registers [debug read "VDP regs" $i] }
  close $registers
  exit
}
