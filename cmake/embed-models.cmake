# Writes one C++ source holding the JSON text of each phrase-breaking model in
# resources/budoux, so the program carries them. Run as
#   cmake -DMODELS=<folder> -DOUT=<file.cpp> -P embed-models.cmake
# The bytes are written as numbers, so any text in a model is safe to embed.
set(keys ja zh-hans zh-hant)
set(body "// Generated at build time from resources/budoux (Apache-2.0). Do not edit.\n")
string(APPEND body "#include \"stillbrook/composerbase/private/BudouxModels.h\"\n\nnamespace stillbrook::budoux {\n\nnamespace {\n")
set(lookup "")
foreach(key IN LISTS keys)
  string(MAKE_C_IDENTIFIER "${key}" id)
  file(READ "${MODELS}/${key}.json" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Lines of 32 bytes keep the source readable for tools.
  string(REPEAT "0x[0-9a-f][0-9a-f]," 32 line)
  string(REGEX REPLACE "(${line})" "\\1\n" bytes "${bytes}")
  string(APPEND body "constexpr unsigned char ${id}[${size}] = {\n${bytes}\n};\n")
  string(APPEND lookup "    if (key == \"${key}\") return {reinterpret_cast<const char*>(${id}), sizeof ${id}};\n")
endforeach()
string(APPEND body "}  // namespace\n\nstd::string_view model(std::string_view key) {\n${lookup}    return {};\n}\n\n}  // namespace stillbrook::budoux\n")
file(WRITE "${OUT}.tmp" "${body}")
file(RENAME "${OUT}.tmp" "${OUT}")
