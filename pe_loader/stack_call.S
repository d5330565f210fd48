// korvexCallWithStack: calls a function with its arguments on a stack of a
// chosen alignment, so we can run module code the way a 32-bit Windows host
// would (often with a stack aligned to 4 only). See stack_call.h.

#if !defined(__i386__)
#error "stack_call.S is i386 code"
#endif

        .text
        .globl  korvexCallWithStack
        .type   korvexCallWithStack, @function
        .p2align 4
// uint32_t korvexCallWithStack(const void* function, const uint32_t* arguments,
//                              uint32_t count, uint32_t misalignment)
korvexCallWithStack:
        .cfi_startproc
        pushl   %ebp
        .cfi_def_cfa_offset 8
        .cfi_offset %ebp, -8
        movl    %esp, %ebp
        .cfi_def_cfa_register %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        .cfi_offset %ebx, -12
        .cfi_offset %esi, -16
        .cfi_offset %edi, -20

        movl    16(%ebp), %ecx          // count
        movl    20(%ebp), %edx          // misalignment
        andl    $15, %edx

        // The stack pointer at the call: far enough below our saved registers
        // for the arguments, rounded down to 16, then moved up by the
        // misalignment (less than 16, so the arguments still fit below).
        leal    0(,%ecx,4), %eax
        movl    %esp, %edi
        subl    %eax, %edi
        subl    $16, %edi
        andl    $-16, %edi
        addl    %edx, %edi
        movl    %edi, %esp

        // arguments[0] lands at the lowest address, where the callee expects
        // its first argument.
        movl    12(%ebp), %esi
        cld
        rep movsl

        movl    8(%ebp), %eax
        call    *%eax

        // A stdcall callee has popped its arguments and a cdecl one has not:
        // take esp back from the frame instead of adding to it.
        leal    -12(%ebp), %esp
        popl    %edi
        .cfi_restore %edi
        popl    %esi
        .cfi_restore %esi
        popl    %ebx
        .cfi_restore %ebx
        popl    %ebp
        .cfi_restore %ebp
        .cfi_def_cfa %esp, 4
        ret
        .cfi_endproc
        .size   korvexCallWithStack, .-korvexCallWithStack

        .section .note.GNU-stack,"",@progbits
