; DecodeTiles: unpacks tiles coded as the Quillo compressor writes them
; (the code is described in compressor/tile_encoder.h).
;
; In:  HL = first byte of the packed bits (the compressor's .db lines)
;      DE = destination, 8 bytes per tile, top row first
;      BC = number of tiles (0 does nothing)
; Out: DE = just past the last tile written; AF, BC, HL, IX changed.
; Uses 16 bytes of stack and no other memory; no alternate registers,
; no IY, and nothing is written into the routine, so it runs from ROM.
;
; Registers while decoding: IX the next packed byte, C the bits of the
; current byte still to be read followed by a marker bit, B the rows left.
; The stack holds a frame, from its top:
;   +0  the class of the tile (A of a pushed AF): 0 raw, 1 1-sim,
;       2 2-sim, 4 4-sim, 8 0-sim; for the classes with references it is
;       also their number
;   +2  tiles left
;   +4  unused (the two 4-sim index bits need ref1 at a multiple of 4)
;   +6  00h, 0FFh   rows that a row code can name, as the references
;   +8  ref1 .. ref4
; so that every row code that names a row is read as its offset in the
; frame. Nothing is kept below the stack pointer: interrupts may come.

DecodeTiles:
        ld a,b
        or c
        ret z
        push hl
        pop ix
        push af                 ; the references' place
        push af
        ld hl,0FF00h
        push hl                 ; 00h, 0FFh
        push hl
        push bc
        ld c,80h                ; no bits left: the first read loads a byte
NextTile:
        call GetBit
        ld a,8                  ; header 0: 0-sim
        jr nc,HaveClass
        ld a,40h
        call ReadBits           ; 0 raw, 1 1-sim, 2 2-sim, 3 4-sim
        cp 3
        sbc a,0FFh              ; 3 becomes 4: the number of references
HaveClass:
        push af                 ; with Z set for raw alone (GetBit leaves NZ)
        ld hl,8
        add hl,sp
        and 7
        jr z,Rows               ; no references
        ld b,a
RefLoop:
        call Read8
        ld (hl),a
        inc hl
        djnz RefLoop
Rows:
        ld b,8
Row:
        pop af
        push af
        jr z,Literal            ; raw
        cp 4
        jr z,FourSim
        call GetBit
        jr nc,Literal           ; 0 and the row
        cp 8
        jr z,Solid              ; 0-sim: 1, then 0 or 1 for 00h or 0FFh
        call GetBit
        jr nc,Solid             ; 10 and 0 or 1
        rra
        ld a,8                  ; 1-sim: 11 is ref1
        jr c,Lookup
        ld a,84h                ; 2-sim: 11, then ref1 or ref2
        .db 21h                 ; ld hl,nn: steps over the next load
FourSim:
        ld a,42h                ; two bits for ref1 .. ref4
        .db 21h                 ; the same
Solid:
        ld a,83h
ReadIndex:
        call ReadBits
Lookup:
        ld l,a
        ld h,0
        add hl,sp
        ld a,(hl)
        jr Store
Literal:
        call Read8
Store:
        ld (de),a
        inc de
        djnz Row
        pop af
        ex (sp),hl
        dec hl
        ld a,h
        or l
        ex (sp),hl
        jr nz,NextTile
        pop hl
        pop hl
        pop hl
        pop hl
        pop hl
        ret

; The next bit in the carry flag; only C and IX change.
GetBit:
        sla c
        ret nz
        ld c,(ix+0)             ; C held only its marker: take the next byte
        inc ix
        rl c                    ; its top bit out, the marker in
        ret

; Bits into A, each entering at bit 0, until the 1 bit that A held on
; entry falls out: A = 1 reads eight bits, 40h two, 80h one. The bits of
; A below that 1 stay, shifted above the bits read.
Read8:
        ld a,1
ReadBits:
        call GetBit
        rla
        jr nc,ReadBits
        ret
