/* Layout of the gauge module. The library imports nothing, so unlike the
   linker's default layout this one has no import section at all: the file
   carries code, records, constants, exports, resources and relocations only. */
OUTPUT_FORMAT(pei-i386)
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + (__section_alignment__ < 0x1000 ? . : __section_alignment__) :
  {
    *(.text) *(SORT(.text$*)) *(.text.*)
  }
  .data BLOCK(__section_alignment__) :
  {
    *(.data) *(SORT(.data$*)) *(.data.*) *(.bss) *(.bss.*) *(COMMON)
  }
  .rdata BLOCK(__section_alignment__) :
  {
    *(.rdata) *(SORT(.rdata$*)) *(.rodata) *(.rodata.*)
  }
  .edata BLOCK(__section_alignment__) : { *(.edata) }
  .rsrc BLOCK(__section_alignment__) : { *(.rsrc) *(SORT(.rsrc$*)) }
  .reloc BLOCK(__section_alignment__) : { *(.reloc) }
  /DISCARD/ :
  {
    *(.rdata$zzz) *(.comment) *(.drectve) *(.eh_frame) *(.note.GNU-stack) *(.debug*)
  }
}
