# Makes the one self-contained page: page.html with its style, its script,
# and the worker's source (the engine followed by worker.js) put inside it.
# The worker starts from a Blob of that source, so the page needs no other
# file and works from file:// too.
cmake_minimum_required(VERSION 3.25)
file(READ ${SOURCE}/page.html page)
file(READ ${SOURCE}/page.css style)
file(READ ${SOURCE}/page.js script)
file(READ ${ENGINE} engine)
file(READ ${SOURCE}/worker.js worker)
set(worker_source "${engine}\n${worker}")
foreach(part style script worker_source)
  string(FIND "${${part}}" "</script" at)
  string(FIND "${${part}}" "</style" at_style)
  if(NOT at EQUAL -1 OR NOT at_style EQUAL -1)
    message(FATAL_ERROR "${part} holds a closing tag and cannot go inside the page")
  endif()
endforeach()
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@STYLE@" "${style}" page "${page}")
string(REPLACE "@SCRIPT@" "${script}" page "${page}")
string(REPLACE "@WORKER@" "${worker_source}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
