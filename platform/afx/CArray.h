// The framework's growable array, as far as the product uses it: elements
// appended in order, read by index, and the whole freed with the array.
// An index out of range ends the program, as the framework's checked
// builds stop on it.
// Lacks: insertion and removal in the middle, serialisation, the grow-by
// setting (growth is the standard library's).
#pragma once

#include "platform/kernel/WinTypes.h"

#include <vector>

template <class TYPE, class ARG_TYPE = const TYPE&> class CArray {
public:
    using INT_PTR = intptr_t;

    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return m_data.empty(); }

    INT_PTR Add(ARG_TYPE element) {
        m_data.push_back(element);
        return GetSize() - 1;
    }
    void SetSize(INT_PTR nNewSize) { m_data.resize(static_cast<size_t>(nNewSize)); }
    void RemoveAll() {
        m_data.clear();
        m_data.shrink_to_fit();
    }

    const TYPE& GetAt(INT_PTR nIndex) const { return m_data.at(static_cast<size_t>(nIndex)); }
    TYPE& ElementAt(INT_PTR nIndex) { return m_data.at(static_cast<size_t>(nIndex)); }
    void SetAt(INT_PTR nIndex, ARG_TYPE element) { ElementAt(nIndex) = element; }
    const TYPE& operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    TYPE& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }
    const TYPE* GetData() const { return m_data.data(); }
    TYPE* GetData() { return m_data.data(); }

private:
    std::vector<TYPE> m_data;
};
