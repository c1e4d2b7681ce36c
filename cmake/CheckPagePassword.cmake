# The messaging page password is written into a generated header as a C
# string, so only its documented shape is taken: 16 lowercase hex digits.
# Anything else (a quote or a backslash would break the header) stops the
# configure step. Also runs on its own: cmake -DHX_PAGE_PASSWORD=... -P this file.
string(LENGTH "${HX_PAGE_PASSWORD}" _page_password_length)
if(NOT _page_password_length EQUAL 16 OR NOT HX_PAGE_PASSWORD MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR "HX_PAGE_PASSWORD must be 16 lowercase hex digits")
endif()
unset(_page_password_length)
