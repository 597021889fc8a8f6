# Breakpad, built from the source that scripts/fetch-breakpad.sh unpacks into .cache/breakpad/
# (Debian does not package it). Two static libraries:
#   breakpad_client     the Linux exception handler and minidump writer (main program)
#   breakpad_processor  minidump reading and stack walking (crash reporter, tests)
# Their own warnings are switched off: this is third-party code we do not edit.

set(BREAKPAD_ROOT ${CMAKE_SOURCE_DIR}/.cache/breakpad/src CACHE PATH "Unpacked Breakpad source")
if(NOT EXISTS ${BREAKPAD_ROOT}/src/client/linux/handler/exception_handler.cc)
  execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/fetch-breakpad.sh RESULT_VARIABLE fetch_result)
  if(NOT fetch_result EQUAL 0 OR NOT EXISTS ${BREAKPAD_ROOT}/src/client/linux/handler/exception_handler.cc)
    message(FATAL_ERROR "Breakpad source missing in ${BREAKPAD_ROOT}: run scripts/fetch-breakpad.sh")
  endif()
endif()

set(bp ${BREAKPAD_ROOT}/src)
set(bp_config_dir ${CMAKE_BINARY_DIR}/breakpad-config)
file(WRITE ${bp_config_dir}/config.h.new [=[
/* Written by cmake/Breakpad.cmake for glibc on Linux. */
#define HAVE_A_OUT_H 1
#define HAVE_CXX17 1
#define HAVE_GETCONTEXT 1
#define HAVE_GETRANDOM 1
#define HAVE_INTTYPES_H 1
#define HAVE_MEMFD_CREATE 1
#define HAVE_PTHREAD 1
#define HAVE_STDINT_H 1
#define HAVE_STDIO_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRINGS_H 1
#define HAVE_STRING_H 1
#define HAVE_SYS_MMAN_H 1
#define HAVE_SYS_RANDOM_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_SYS_TYPES_H 1
#define HAVE_UNISTD_H 1
#define STDC_HEADERS 1
#define PACKAGE "breakpad"
#define VERSION "0.1"
]=])
file(COPY_FILE ${bp_config_dir}/config.h.new ${bp_config_dir}/config.h ONLY_IF_DIFFERENT)

function(dravik_breakpad_target name)
  target_include_directories(${name} SYSTEM PUBLIC ${bp})
  target_include_directories(${name} PRIVATE ${bp_config_dir})
  target_compile_definitions(${name} PRIVATE HAVE_CONFIG_H=1)
  target_compile_options(${name} PRIVATE -w -O2)
  set_target_properties(${name} PROPERTIES CXX_STANDARD 17)
  target_link_libraries(${name} PUBLIC Threads::Threads)
  if(DRAVIK_FUZZ)
    # Breakpad copies raw dump fields into plain enums (MDOSPlatform and others); an unknown
    # value is only compared, never used to index, and no compiler here narrows enum loads.
    target_compile_options(${name} PRIVATE -fno-sanitize=enum)
  endif()
endfunction()

add_library(breakpad_client STATIC
  ${bp}/client/linux/crash_generation/crash_generation_client.cc
  ${bp}/client/linux/crash_generation/crash_generation_server.cc
  ${bp}/client/linux/dump_writer_common/thread_info.cc
  ${bp}/client/linux/dump_writer_common/ucontext_reader.cc
  ${bp}/client/linux/handler/exception_handler.cc
  ${bp}/client/linux/handler/minidump_descriptor.cc
  ${bp}/client/linux/log/log.cc
  ${bp}/client/linux/microdump_writer/microdump_writer.cc
  ${bp}/client/linux/minidump_writer/linux_core_dumper.cc
  ${bp}/client/linux/minidump_writer/linux_dumper.cc
  ${bp}/client/linux/minidump_writer/linux_ptrace_dumper.cc
  ${bp}/client/linux/minidump_writer/minidump_writer.cc
  ${bp}/client/linux/minidump_writer/pe_file.cc
  ${bp}/client/minidump_file_writer.cc
  ${bp}/common/convert_UTF.cc
  ${bp}/common/md5.cc
  ${bp}/common/string_conversion.cc
  ${bp}/common/linux/elf_core_dump.cc
  ${bp}/common/linux/elfutils.cc
  ${bp}/common/linux/file_id.cc
  ${bp}/common/linux/guid_creator.cc
  ${bp}/common/linux/linux_libc_support.cc
  ${bp}/common/linux/memory_mapped_file.cc
  ${bp}/common/linux/safe_readlink.cc)
dravik_breakpad_target(breakpad_client)
if(DRAVIK_SANITIZE)
  # The handler writes the dump from a cloned child on a stack of its own while the process is
  # broken: instrumented, it dies half-way. The program's own code stays instrumented.
  target_compile_options(breakpad_client PRIVATE -fno-sanitize=all)
endif()

add_library(breakpad_disasm STATIC
  ${bp}/third_party/libdisasm/ia32_implicit.c
  ${bp}/third_party/libdisasm/ia32_insn.c
  ${bp}/third_party/libdisasm/ia32_invariant.c
  ${bp}/third_party/libdisasm/ia32_modrm.c
  ${bp}/third_party/libdisasm/ia32_opcode_tables.c
  ${bp}/third_party/libdisasm/ia32_operand.c
  ${bp}/third_party/libdisasm/ia32_reg.c
  ${bp}/third_party/libdisasm/ia32_settings.c
  ${bp}/third_party/libdisasm/x86_disasm.c
  ${bp}/third_party/libdisasm/x86_format.c
  ${bp}/third_party/libdisasm/x86_imm.c
  ${bp}/third_party/libdisasm/x86_insn.c
  ${bp}/third_party/libdisasm/x86_misc.c
  ${bp}/third_party/libdisasm/x86_operand_list.c)
target_compile_options(breakpad_disasm PRIVATE -w -O2)

set(bp_processor_sources)
foreach(f basic_code_modules basic_source_line_resolver call_stack cfi_frame_info
          convert_old_arm64_context disassembler_x86 dump_context dump_object exploitability
          exploitability_linux exploitability_win fast_source_line_resolver logging microdump
          microdump_processor minidump minidump_processor module_comparer module_serializer
          pathname_stripper process_state proc_maps_linux simple_symbol_supplier
          source_line_resolver_base stack_frame_cpu stack_frame_symbolizer stackwalk_common
          stackwalker stackwalker_amd64 stackwalker_arm stackwalker_arm64 stackwalker_address_list
          stackwalker_mips stackwalker_ppc stackwalker_ppc64 stackwalker_riscv stackwalker_riscv64
          stackwalker_sparc stackwalker_x86 symbolic_constants_win tokenize disassembler_objdump)
  list(APPEND bp_processor_sources ${bp}/processor/${f}.cc)
endforeach()
add_library(breakpad_processor STATIC ${bp_processor_sources}
  ${bp}/common/linux/scoped_pipe.cc
  ${bp}/common/linux/scoped_tmpfile.cc)
dravik_breakpad_target(breakpad_processor)
target_link_libraries(breakpad_processor PRIVATE breakpad_disasm)
if(DRAVIK_FUZZ)
  # The fuzz target discards the processor's diagnostics; compiled out, they cost nothing per input.
  target_compile_definitions(breakpad_processor PRIVATE BPLOG_MINIMUM_SEVERITY=SEVERITY_CRITICAL)
endif()

# Breakpad's Linux symbol dumper: turns an ELF image's unwind data into symbol text. The crash
# reporter's symbol supplier serves it for the modules on this computer. Files it shares with
# the client come from breakpad_client.
add_library(breakpad_symbols STATIC
  ${bp}/common/dwarf_cfi_to_module.cc
  ${bp}/common/dwarf_cu_to_module.cc
  ${bp}/common/dwarf_line_to_module.cc
  ${bp}/common/dwarf_range_list_handler.cc
  ${bp}/common/language.cc
  ${bp}/common/module.cc
  ${bp}/common/path_helper.cc
  ${bp}/common/stabs_reader.cc
  ${bp}/common/stabs_to_module.cc
  ${bp}/common/dwarf/bytereader.cc
  ${bp}/common/dwarf/dwarf2diehandler.cc
  ${bp}/common/dwarf/dwarf2reader.cc
  ${bp}/common/dwarf/elf_reader.cc
  ${bp}/common/linux/crc32.cc
  ${bp}/common/linux/dump_symbols.cc
  ${bp}/common/linux/elf_symbols_to_module.cc)
dravik_breakpad_target(breakpad_symbols)
target_link_libraries(breakpad_symbols PUBLIC breakpad_client ZLIB::ZLIB)

# Breakpad's own tools, the reference readers of the reporter's tests.
if(NOT DRAVIK_FUZZ)
  add_executable(minidump_stackwalk ${bp}/processor/minidump_stackwalk.cc)
  dravik_breakpad_target(minidump_stackwalk)
  target_link_libraries(minidump_stackwalk PRIVATE breakpad_processor breakpad_symbols breakpad_disasm)
  add_executable(dump_syms ${bp}/tools/linux/dump_syms/dump_syms.cc)
  dravik_breakpad_target(dump_syms)
  target_link_libraries(dump_syms PRIVATE breakpad_symbols)
  set_target_properties(minidump_stackwalk dump_syms PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endif()
