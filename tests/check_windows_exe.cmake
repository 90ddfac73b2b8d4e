# SPDX-License-Identifier: MIT
#
# Checks that a Windows executable is a console program whose embedded
# manifest asks for no elevated rights, and that Windows may load it at a
# random 64-bit address with data that cannot be executed.
#
#   cmake -DEXE=<absval.exe> -P check_windows_exe.cmake
#
# Reads the PE headers directly: the optional header's subsystem must be
# IMAGE_SUBSYSTEM_WINDOWS_CUI (3), and the resource tree must hold a manifest
# (type 24, id 1) whose requestedExecutionLevel is asInvoker; the optional
# header's DllCharacteristics must hold HIGH_ENTROPY_VA (0x20), DYNAMIC_BASE
# (0x40) and NX_COMPAT (0x100).

cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${EXE}")
  message(FATAL_ERROR "check_windows_exe.cmake needs -DEXE=<an existing file>, not '${EXE}'")
endif()

# The unsigned little-endian number of `size` bytes at `offset`, which may be
# an arithmetic expression ("${base} + 8").
function(read_le offset size out)
  math(EXPR offset "${offset}")
  file(READ "${EXE}" hex OFFSET ${offset} LIMIT ${size} HEX)
  string(LENGTH "${hex}" got)
  math(EXPR want "${size} * 2")
  if(NOT got EQUAL want)
    message(FATAL_ERROR "${EXE}: ends before offset ${offset} + ${size}")
  endif()
  string(REGEX MATCHALL ".." bytes "${hex}")
  list(REVERSE bytes)
  string(JOIN "" hex ${bytes})
  math(EXPR value "0x${hex}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

file(READ "${EXE}" mz LIMIT 2 HEX)
if(NOT mz STREQUAL "4d5a")                 # "MZ"
  message(FATAL_ERROR "${EXE}: not a Windows executable (no MZ header)")
endif()
read_le(60 4 pe)                      # e_lfanew
file(READ "${EXE}" signature OFFSET ${pe} LIMIT 4 HEX)
if(NOT signature STREQUAL "50450000")
  message(FATAL_ERROR "${EXE}: no PE signature")
endif()

math(EXPR coff "${pe} + 4")
read_le("${coff} + 2" 2 section_count)
read_le("${coff} + 16" 2 optional_size)
math(EXPR optional "${coff} + 20")

read_le(${optional} 2 magic)
if(magic EQUAL 523)                   # 0x20b, PE32+
  math(EXPR directories "${optional} + 112")
elseif(magic EQUAL 267)               # 0x10b, PE32
  math(EXPR directories "${optional} + 96")
else()
  message(FATAL_ERROR "${EXE}: unknown optional header magic ${magic}")
endif()

read_le("${optional} + 68" 2 subsystem)
if(NOT subsystem EQUAL 3)
  message(FATAL_ERROR "${EXE}: subsystem is ${subsystem}, not 3 (a console program)")
endif()

read_le("${optional} + 70" 2 characteristics)
foreach(flag HIGH_ENTROPY_VA:0x20 DYNAMIC_BASE:0x40 NX_COMPAT:0x100)
  string(REPLACE ":" ";" flag "${flag}")
  list(GET flag 0 name)
  list(GET flag 1 bit)
  math(EXPR set "${characteristics} & ${bit}")
  if(set EQUAL 0)
    message(FATAL_ERROR "${EXE}: DllCharacteristics lacks ${name}")
  endif()
endforeach()

# The file offset of a relative virtual address, through the section table.
math(EXPR sections "${optional} + ${optional_size}")
function(file_offset rva out)
  math(EXPR last "${section_count} - 1")
  foreach(index RANGE ${last})
    math(EXPR header "${sections} + ${index} * 40")
    read_le("${header} + 8" 4 virtual_size)
    read_le("${header} + 12" 4 virtual_address)
    read_le("${header} + 16" 4 raw_size)
    read_le("${header} + 20" 4 raw_pointer)
    if(raw_size GREATER virtual_size)
      set(virtual_size ${raw_size})
    endif()
    math(EXPR end "${virtual_address} + ${virtual_size}")
    if(rva GREATER_EQUAL virtual_address AND rva LESS end)
      math(EXPR offset "${rva} - ${virtual_address} + ${raw_pointer}")
      set(${out} ${offset} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${EXE}: address ${rva} lies in no section")
endfunction()

read_le("${directories} + 2 * 8" 4 resources_rva)  # data directory 2: resources
if(resources_rva EQUAL 0)
  message(FATAL_ERROR "${EXE}: has no resources, so no manifest")
endif()
file_offset(${resources_rva} resources)

# In the resource directory at `directory` (an offset from the start of the
# resources), the entry with numeric id `id` (or the first entry when id is
# ANY): `out` is where it points, and `out_is_directory` whether that is a
# further directory.
function(resource_entry directory id out)
  read_le("${resources} + ${directory} + 12" 2 named)
  read_le("${resources} + ${directory} + 14" 2 numbered)
  math(EXPR count "${named} + ${numbered}")
  if(count EQUAL 0)
    message(FATAL_ERROR "${EXE}: an empty resource directory")
  endif()
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    math(EXPR entry "${resources} + ${directory} + 16 + ${index} * 8")
    read_le(${entry} 4 name)
    read_le("${entry} + 4" 4 target)
    if(id STREQUAL "ANY" OR (index GREATER_EQUAL named AND name EQUAL id))
      math(EXPR is_directory "(${target} >> 31) & 1")
      math(EXPR target "${target} & 0x7FFFFFFF")
      set(${out} ${target} PARENT_SCOPE)
      set(${out}_is_directory ${is_directory} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

resource_entry(0 24 by_type)                  # RT_MANIFEST
if(by_type STREQUAL "" OR NOT by_type_is_directory)
  message(FATAL_ERROR "${EXE}: carries no manifest resource")
endif()
resource_entry(${by_type} 1 by_id)            # the process manifest
if(by_id STREQUAL "" OR NOT by_id_is_directory)
  message(FATAL_ERROR "${EXE}: its manifest resource does not have id 1")
endif()
resource_entry(${by_id} ANY data_entry)       # any language
if(data_entry_is_directory)
  message(FATAL_ERROR "${EXE}: a malformed manifest resource")
endif()
read_le("${resources} + ${data_entry}" 4 manifest_rva)
read_le("${resources} + ${data_entry} + 4" 4 manifest_size)
file_offset(${manifest_rva} manifest_offset)
file(READ "${EXE}" manifest OFFSET ${manifest_offset} LIMIT ${manifest_size})

if(NOT manifest MATCHES "<requestedExecutionLevel[^>]*level=[\"']asInvoker[\"']")
  message(FATAL_ERROR "${EXE}: the manifest does not ask for asInvoker:\n${manifest}")
endif()
message(STATUS "${EXE}: a console program; its manifest asks for asInvoker; HIGH_ENTROPY_VA, DYNAMIC_BASE and NX_COMPAT are set")
