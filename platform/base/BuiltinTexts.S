/* The built-in (German) text catalogue, linked into the program as bytes. */
    .section .rodata
    .global corvadyne_builtin_texts
    .global corvadyne_builtin_texts_end
    .balign 16
corvadyne_builtin_texts:
    .incbin CORVADYNE_BUILTIN_TEXTS
corvadyne_builtin_texts_end:
    .byte 0
    .section .note.GNU-stack,"",@progbits
