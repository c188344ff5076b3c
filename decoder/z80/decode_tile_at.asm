; DecodeTileAt: unpacks any one tile of a packed stream, without the tiles
; before it, by the stream's index (its layout is described beside the tile
; code, in tiles/tile_format.h). It decodes with DecodeTilesFast, so
; decode_tiles_fast.asm must be in the program too.
;
; In:  HL = first byte of the packed bits
;      IX = the index: log2 K, then the bit offset of every Kth tile's code
;      BC = the tile's number, from 0
;      DE = destination, 8 bytes, top row first
; Out: the tile's 8 bytes at DE, DE advanced by 8; AF, BC, HL, IX changed.
; Uses 12 bytes of stack and no other memory; no alternate registers,
; no IY, and nothing is written into the routine, so it runs from ROM.
; Every label starts with DTA_ (or is DecodeTileAt).
;
; A number at or past the stream's tile count is not refused (the index
; does not hold the count): the call reads the entry the number's block
; would have, which past the last block is the two bytes after the index,
; passes codes from there as the bits say, and decodes what follows as a
; tile. It still writes the 8 bytes at DE and nothing else.
;
; The tile is found by its block's entry, then the codes before it in the
; block are passed without being decoded: a code's length follows from its
; header and the first bit or two of each row, so the rows' own bits are
; stepped over a byte at a time. While passing, HL is the byte holding the
; next bit, A that bit's mask, E a mask kept for the ways that need it back,
; B the rows left of a code and D the codes left to pass.

DecodeTileAt:
        push de                 ; the destination, for the decoding
        ld a,(ix+0)
        or a
        jr nz,DTA_Blocks
; The first tile of block BC: its entry's bit, then DecodeTilesFast from
; there.
DTA_Entry:
        add ix,bc
        add ix,bc
DTA_EntryAt:
        ld c,(ix+1)
        ld b,(ix+2)
        ld a,c
        and 07h
        ld e,a                  ; the bit's place in its byte
        srl b
        rr c
        srl b
        rr c
        srl b
        rr c
        add hl,bc               ; the byte
        ld a,80h                ; no bits left: the first read loads the byte
        dec e
        jp m,DTA_Decode
        ld a,(hl)               ; the bits after the first E + 1, and the
        inc hl                  ; marker, as DecodeTilesFast keeps them
        scf
        rla
        rr e
        jr nc,DTA_Shift2
        add a,a
DTA_Shift2:
        rr e
        jr nc,DTA_Shift4
        add a,a
        add a,a
DTA_Shift4:
        rr e
        jr nc,DTA_Decode
        add a,a
        add a,a
        add a,a
        add a,a
; One tile by DecodeTilesFast, from A the bits and HL the next byte, with
; the frame its own entry builds for one tile; it returns to our caller.
DTA_Decode:
        ex de,hl
        pop hl                  ; the destination
        ld bc,0101h
        push bc
        push bc
        push bc
        ld ix,0
        add ix,sp
        jp DTF_Tile

; BC is halved one time fewer than K's log2: what is left, its low bit
; cleared, is the offset of the block's entry.
DTA_Blocks:
        ld d,1                  ; the mask of a number's place in its block
        ld e,c
        dec a
        jr z,DTA_Halved
DTA_Block:
        srl b
        rr c
        scf
        rl d
        dec a
        jr nz,DTA_Block
DTA_Halved:
        res 0,c
        add ix,bc
        ld a,e
        and d
        jr z,DTA_EntryAt        ; the first of its block
        ld d,a                  ; the codes to pass
        ld c,(ix+1)
        ld b,(ix+2)
        ld a,80h                ; the mask of the bit, from its place
        srl b
        rr c
        jr nc,DTA_Mask2
        rrca
DTA_Mask2:
        srl b
        rr c
        jr nc,DTA_Mask4
        rrca
        rrca
DTA_Mask4:
        srl b
        rr c
        jr nc,DTA_Mask8
        rrca
        rrca
        rrca
        rrca
DTA_Mask8:
        add hl,bc
; One code passed, from A the mask of its first bit. A bit is tested by
; ANDing its mask with its byte: a 1 leaves the mask in A, so E keeps a
; copy only where a 0 would need it back. Leaving a byte is the rare way:
; it jumps. The ends of a code met most often go on to the next code
; themselves, the others by DTA_Passed.
DTA_PassCode:
        ld e,a
        and (hl)
        jr z,DTA_Pass0          ; "0": 0-sim
        rrca
        jr c,DTA_Leave1
DTA_Head1:
        and (hl)
        jr nz,DTA_Pass1x
        ld a,e                  ; "10": E is still the first bit's mask
        rrca
        rrca
        jr c,DTA_Leave10
DTA_Head10:
        and (hl)
        jp nz,DTA_Pass1         ; "101": 1-sim
        ld a,e                  ; "100": raw, 64 bits
        rrca
        rrca
        ld bc,8
DTA_PassBytes:
        add hl,bc
        rrca
        jr c,DTA_LeaveLast
DTA_Passed:
        dec d
        jr nz,DTA_PassCode
        jr DTA_Found
DTA_LeaveLast:
        inc hl
        jr DTA_Passed
DTA_Leave1:
        inc hl
        jr DTA_Head1
DTA_Leave10:
        inc hl
        jr DTA_Head10
DTA_Leave11:
        inc hl
        jr DTA_Head11

DTA_Pass0:
        ld a,e
        ld b,8
        rrca
        jr c,DTA_P0Wrap
DTA_P0Row:
        ld e,a
        and (hl)
        jr z,DTA_P0Literal
        rrca                    ; "1" and a bit
        rrca
        cp e
        jr nc,DTA_P0Leave
        djnz DTA_P0Row
        dec d
        jp nz,DTA_PassCode
        jr DTA_Found
DTA_P0Literal:
        inc hl                  ; "0" and the row
        ld a,e
        rrca
        jr c,DTA_P0Leave
        djnz DTA_P0Row
        jp DTA_Passed
DTA_P0Leave:
        inc hl
        djnz DTA_P0Row
        jp DTA_Passed
DTA_P0Wrap:
        inc hl
        jr DTA_P0Row

DTA_Pass1x:
        rrca                    ; "11"
        jr c,DTA_Leave11
DTA_Head11:
        and (hl)
        jr z,DTA_Pass2
        ld bc,6                 ; "111": 4-sim, 48 bits
        jr DTA_PassBytes
DTA_Pass2:
        ld a,e                  ; "110": 2-sim, two references
        rrca
        rrca
        inc hl
        inc hl
        ld b,8
        rrca
        jr c,DTA_P2Wrap
; Each loop has A the mask at its top, and leaves a byte by a jump of its
; own so that staying in the byte costs the least.
DTA_P2Row:
        ld e,a
        and (hl)
        jr z,DTA_P2Literal
        rrca                    ; "1" and two bits
        rrca
        rrca
        cp e
        jr nc,DTA_P2Leave
        djnz DTA_P2Row
        dec d
        jp nz,DTA_PassCode
        jr DTA_Found
DTA_P2Literal:
        inc hl                  ; "0" and the row
        ld a,e
        rrca
        jr c,DTA_P2Leave
        djnz DTA_P2Row
        dec d
        jp nz,DTA_PassCode
        jr DTA_Found
DTA_P2Leave:
        inc hl
        djnz DTA_P2Row
        jp DTA_Passed
DTA_P2Wrap:
        inc hl
        jr DTA_P2Row

; The bits from the tile's first bit on, as DecodeTilesFast keeps them,
; from A the mask of that bit: its bits and a marker after them, shifted
; up by 4, 2 and 1 until the 1 put above them goes out at the top.
DTA_Found:
        cp 80h
        jp z,DTA_Decode
        add a,a                 ; a 1 just above the tile's bits
        ld c,a
        dec a
        and (hl)
        or c
        inc hl
        scf
        rla
        jp c,DTA_Decode
        cp 10h
        jr nc,DTA_Top4
        add a,a
        add a,a
        add a,a
        add a,a
DTA_Top4:
        cp 40h
        jr nc,DTA_Top2
        add a,a
        add a,a
DTA_Top2:
        add a,a
        jp c,DTA_Decode
        add a,a
        jp DTA_Decode

; "101": 1-sim, a pair of rows a round: the first row of a pair goes on into the
; second without a jump where it can, and the byte is kept in C, tested
; there, and loaded again where the mask leaves it.
DTA_Pass1:
        inc hl                  ; the reference
        ld b,4
        rrca
        jr c,DTA_P1Wrap
DTA_P1Load:
        ld c,(hl)
DTA_P1RowA:
        ld e,a
        and c
        jr z,DTA_P1LitA
        rrca                    ; the second bit's mask
        jr c,DTA_P1AcrossA
        and c
        jr nz,DTA_P1RefA
        ld a,e                  ; "10" and a bit
        rrca
        rrca
        rrca
        cp e
        jr nc,DTA_P1LeaveA
DTA_P1RowB:
        ld e,a
        and c
        jr z,DTA_P1LitB
        rrca
        jr c,DTA_P1AcrossB
        and c
        jr nz,DTA_P1RefB
        ld a,e
        rrca
        rrca
        rrca
        cp e
        jr nc,DTA_P1LeaveB
        djnz DTA_P1RowA
        dec d
        jp nz,DTA_PassCode
        jp DTA_Found
DTA_P1RefA:
        rrca                    ; "11"
        jr nc,DTA_P1RowB
DTA_P1LeaveA:
        inc hl
        ld c,(hl)
        jr DTA_P1RowB
DTA_P1LitA:
        inc hl                  ; "0" and the row
        ld c,(hl)
        ld a,e
        rrca
        jr nc,DTA_P1RowB
        jr DTA_P1LeaveA
DTA_P1AcrossA:
        inc hl                  ; the second bit is the next byte's first
        ld c,(hl)
        and c
        ld a,40h
        jr nz,DTA_P1RowB        ; "11"
        rrca                    ; "10" and a bit
        jr DTA_P1RowB
DTA_P1RefB:
        rrca
        jr c,DTA_P1LeaveB
        djnz DTA_P1RowA
        dec d
        jp nz,DTA_PassCode
        jp DTA_Found
DTA_P1LitB:
        inc hl
        ld c,(hl)
        ld a,e
        rrca
        jr c,DTA_P1LeaveB
        djnz DTA_P1RowA
        dec d
        jp nz,DTA_PassCode
        jp DTA_Found
DTA_P1LeaveB:
        inc hl
        ld c,(hl)
        djnz DTA_P1RowA
        jp DTA_Passed
DTA_P1AcrossB:
        inc hl
        ld c,(hl)
        and c
        ld a,40h
        jr nz,DTA_P1TwoB
        rrca
DTA_P1TwoB:
        djnz DTA_P1RowA
        jp DTA_Passed
DTA_P1Wrap:
        inc hl
        jr DTA_P1Load
