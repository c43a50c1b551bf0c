# PARTSHARE_SANITIZE: everything built with AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer, any report fatal. Included before the targets are made.
option(PARTSHARE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(PARTSHARE_SANITIZE)
  set(partshare_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all
                           -fno-omit-frame-pointer)
  add_compile_options(${partshare_sanitizers})
  add_link_options(${partshare_sanitizers})
endif()
