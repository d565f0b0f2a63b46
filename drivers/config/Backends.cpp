/*
 * Turns a kind's backend rows into the words texts show. Each row becomes its word plus any
 * placeholder, dressed by the list style. The choices are then joined pairwise through catalog
 * texts, and only the last join uses its own form.
 */
#include "drivers/config/Backends.h"

namespace {

// One choice as the style shows it, the first with its place as the
// default.
std::string ListedChoice(const BackendNaming& choice, bool bFirst, ChoiceList style) {
    const std::string word = std::string(choice.word) + std::string(choice.placeholder);
    if (style == ChoiceList::Default && bFirst) {
        return FillText(TextId::ChoiceTheDefault, {word});
    }
    if (style == ChoiceList::Described && bFirst) {
        return FillText(TextId::ChoiceDefaultIs, {word, UserText(choice.description)});
    }
    if (style == ChoiceList::Described && choice.description != kNoText) {
        return FillText(TextId::ChoiceDescribed, {word, UserText(choice.description)});
    }
    return word;
}

} // namespace

std::string ShownName(const BackendNaming& row, const std::string& name) {
    return row.describe != nullptr ? row.describe(name) : std::string(UserText(row.shownAs));
}

std::string ListChoices(std::span<const BackendNaming> choices, ChoiceList style,
                        std::string_view extra) {
    // extra counts as one more item after the rows. For example, two rows and "auto" make three
    // items: the second is joined with the next form, the third with the last.
    const size_t nItems = choices.size() + (extra.empty() ? 0 : 1);
    std::string list;
    for (size_t i = 0; i < nItems; ++i) {
        const std::string item =
            i == choices.size() ? std::string(extra) : ListedChoice(choices[i], i == 0, style);
        if (i == 0) {
            list = item;
        } else {
            // Folds left: the list so far and the new item fill one text, so ("a", "b", "c")
            // becomes next(a, b) and then last(that, c).
            list = FillText(i + 1 == nItems ? TextId::ChoiceListLast : TextId::ChoiceListNext,
                            {list, item});
        }
    }
    return list;
}
