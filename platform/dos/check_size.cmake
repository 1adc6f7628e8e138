# A .COM file is loaded at offset 100h of one 64 KB segment: refuse one that
# cannot fit, and say the size.
get_filename_component(name ${COM} NAME)
file(SIZE ${COM} size)
if(size GREATER 65280)
  message(FATAL_ERROR "${name} is ${size} bytes; a .COM file holds at most 65280")
endif()
message(STATUS "${name}: ${size} bytes")
