#pragma once
// A hash table keyed by text that remembers the order in which its entries
// were added and owns their objects. Walks go in that order; a key is held at
// most once, and adding a held key changes nothing. Every entry carries a
// sequence number that grows with each add, so two entries of one table
// compare by their walk position without walking.

#include <QHash>
#include <QString>

#include <cstdint>
#include <iterator>
#include <list>
#include <memory>

template <class T>
class TOrderedHash
{
public:
    struct Node
    {
        QString Key;
        std::unique_ptr<T> Value;
        uint64_t Seq = 0;
    };
    using const_iterator = typename std::list<Node>::const_iterator;

    TOrderedHash() = default;
    TOrderedHash(const TOrderedHash &) = delete;
    TOrderedHash &operator=(const TOrderedHash &) = delete;

    // Appends the entry; false (the object is freed) when the key is held.
    bool Add(const QString &key, std::unique_ptr<T> value)
    {
        if (FIndex.contains(key))
            return false;
        FNodes.push_back(Node{key, std::move(value), FNextSeq++});
        FIndex.insert(key, std::prev(FNodes.end()));
        return true;
    }

    T *Find(const QString &key) const
    {
        const auto it = FIndex.constFind(key);
        return it == FIndex.cend() ? nullptr : (*it)->Value.get();
    }

    // Walk position of a held key.
    bool SeqOf(const QString &key, uint64_t &seq) const
    {
        const auto it = FIndex.constFind(key);
        if (it == FIndex.cend())
            return false;
        seq = (*it)->Seq;
        return true;
    }

    // Removes the entry and hands its object to the caller; null when absent.
    std::unique_ptr<T> Take(const QString &key)
    {
        const auto it = FIndex.find(key);
        if (it == FIndex.end())
            return nullptr;
        std::unique_ptr<T> value = std::move((*it)->Value);
        FNodes.erase(*it);
        FIndex.erase(it);
        return value;
    }
    // Removes and frees; false when absent.
    bool Remove(const QString &key)
    {
        const auto it = FIndex.find(key);
        if (it == FIndex.end())
            return false;
        FNodes.erase(*it);
        FIndex.erase(it);
        return true;
    }

    void Clear()
    {
        FIndex.clear();
        FNodes.clear();
    }

    qsizetype Count() const { return FIndex.size(); }
    bool IsEmpty() const { return FIndex.isEmpty(); }

    const_iterator begin() const { return FNodes.cbegin(); }
    const_iterator end() const { return FNodes.cend(); }

private:
    std::list<Node> FNodes;
    QHash<QString, typename std::list<Node>::iterator> FIndex;
    uint64_t FNextSeq = 0;
};
