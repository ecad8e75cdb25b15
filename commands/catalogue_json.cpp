/*
 * Turns the table from command_catalogue() into JSON by one pass over its entries, with two switch
 * functions supplying the text for the enum values. The catalogue is read anew on each call and
 * nothing is kept between calls. A command's store use is left out of the result, so a reader of
 * this JSON cannot learn which tables it touches.
 */
#include "commands/catalogue_json.hpp"

namespace commands {
std::string_view arg_type_name(ArgType type) {
    switch (type) {
        case ArgType::Str: return "Str";
        case ArgType::F64: return "F64";
        case ArgType::I64: return "I64";
        case ArgType::I32: return "I32";
        case ArgType::Bool: return "Bool";
        case ArgType::OptStr: return "OptStr";
        case ArgType::OptI32: return "OptI32";
        case ArgType::OptU32: return "OptU32";
        case ArgType::OptU64: return "OptU64";
        case ArgType::OptI64: return "OptI64";
        case ArgType::OptF64: return "OptF64";
        case ArgType::OptBool: return "OptBool";
        case ArgType::OptStrList: return "OptStrList";
        case ArgType::OptStrListList: return "OptStrListList";
        case ArgType::StrList: return "StrList";
        case ArgType::OptStrElemList: return "OptStrElemList";
        case ArgType::StrListList: return "StrListList";
        case ArgType::F64List: return "F64List";
        case ArgType::JsonList: return "JsonList";
        case ArgType::Record: return "Record";
        case ArgType::RecordList: return "RecordList";
        case ArgType::State: return "State";
        case ArgType::App: return "App";
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point at
    // a newly added one; only a value outside those listed gets the empty text.
    return "";
}

std::string_view mode_name(Mode mode) {
    switch (mode) {
        // These words are output that readers match on, and not all follow the enumerators: Async
        // is written "task".
        case Mode::Inline: return "inline";
        case Mode::Async: return "task";
        case Mode::Blocking: return "blocking";
        case Mode::Ordered: return "ordered";
    }
    return "";
}

platform::ordered_json catalogue_json() {
    using platform::ordered_json;
    ordered_json out = ordered_json::array();
    for (const CommandSpec& c : command_catalogue()) {
        ordered_json args = ordered_json::array();
        for (const ArgSpec& a : c.args) {
            ordered_json arg = {{"key", a.key}, {"type", arg_type_name(a.type)}};
            if (a.detail) arg["detail"] = a.detail;
            args.push_back(std::move(arg));
        }
        out.push_back({{"name", c.name}, {"mode", mode_name(c.mode)}, {"args", std::move(args)}});
    }
    return out;
}
}  // namespace commands
