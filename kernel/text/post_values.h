// What the value dumps of posting need from the layers that own the values: the object
// registry's names and the JSON and dictionary writers. Names come from the registry unless a
// reader is installed for them; until the writers install their readers no text can be made.
#pragma once

#include <optional>
#include <string>

#include "kiv/types.h"

namespace kiv::post {

struct ValueReaders {
    // The name under which a string object or atom array is registered, or null (null reader:
    // the registry answers).
    symbol* (*stringobj_name)(void* str) = nullptr;
    symbol* (*arrayobj_name)(void* arr) = nullptr;
    // The atom array as JSON text; nothing when writing failed.
    std::optional<std::string> (*atomarray_json)(void* arr) = nullptr;
    // The dictionary's text form (line feeds, no trailing ones); nothing when none was made.
    std::optional<std::string> (*dictionary_text)(void* d) = nullptr;
    // The dictionary as JSON text; nothing when none was made.
    std::optional<std::string> (*dictionary_json)(void* d) = nullptr;
};

// Installs the readers (null: none); the caller keeps them alive while installed.
void set_value_readers(const ValueReaders* readers);

// The installed readers' answers; the registry's names, or nothing where no reader is installed.
symbol* stringobj_name(void* str);
symbol* arrayobj_name(void* arr);
std::optional<std::string> atomarray_json(void* arr);
std::optional<std::string> dictionary_text(void* d);
std::optional<std::string> dictionary_json(void* d);

}  // namespace kiv::post
