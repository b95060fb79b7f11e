# The verifier core takes everything from its inputs: it must not read the
# environment, the current directory or the hosting process itself.
execute_process(COMMAND nm -u "${CORE_LIBRARY}" OUTPUT_VARIABLE undefined RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm failed on ${CORE_LIBRARY}")
endif()
foreach(symbol getenv secure_getenv dlsym dladdr dlopen getcwd)
  string(REGEX MATCH "[ \t]U ${symbol}(@|\n)" found "${undefined}")
  if(found)
    message(FATAL_ERROR "the core library calls ${symbol}")
  endif()
endforeach()
