#include "drivers/config/Backends.h"

template <class Kind>
std::string ListChoices(std::span<const BackendChoice<Kind>> choices, ChoiceList style,
                        std::string_view extra) {
    const size_t nItems = choices.size() + (extra.empty() ? 0 : 1);
    std::string list;
    for (size_t i = 0; i < nItems; ++i) {
        if (i > 0) {
            list += i + 1 == nItems ? " or " : ", ";
        }
        if (i == choices.size()) {
            list += extra;
            break;
        }
        const BackendChoice<Kind>& choice = choices[i];
        list += std::string(choice.word) + std::string(choice.placeholder);
        if (style == ChoiceList::Default && i == 0) {
            list += " (the default)";
        } else if (style == ChoiceList::Described && i == 0) {
            list += " (default: " + std::string(choice.description) + ")";
        } else if (style == ChoiceList::Described && !choice.description.empty()) {
            list += " (" + std::string(choice.description) + ")";
        }
    }
    return list;
}

template std::string ListChoices(std::span<const BackendChoice<InputKind>>, ChoiceList,
                                 std::string_view);
template std::string ListChoices(std::span<const BackendChoice<OutputKind>>, ChoiceList,
                                 std::string_view);
template std::string ListChoices(std::span<const BackendChoice<DisplayKind>>, ChoiceList,
                                 std::string_view);
