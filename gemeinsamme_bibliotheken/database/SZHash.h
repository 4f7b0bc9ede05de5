#pragma once
// TSZHash: chained hash table keyed by text. Each entry carries a 32-bit
// number and an object pointer beside its key. The table size is a prime near
// the requested size; four hash functions can be chosen.
//
// Objects are handed over with their type (Add, SetPtr), so that a table made
// with `cleanup` can free them. Delete removes an entry but leaves its object
// alone: a caller that deletes an entry takes its object first.

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct TSZHashData
{
    int32_t Int = 0;
    void *Ptr = nullptr;
    QString key;

    // Sets the object of the entry (the previous one is not freed).
    template <class T>
    void SetPtr(T *object)
    {
        Ptr = object;
        FFree = object ? &freeAs<T> : nullptr;
    }
    template <class T>
    T *As() const
    {
        return static_cast<T *>(Ptr);
    }
    // Frees the object (when it was set with its type) and clears Ptr.
    void FreeObject();

private:
    template <class T>
    static void freeAs(void *p)
    {
        delete static_cast<T *>(p);
    }
    void (*FFree)(void *) = nullptr;
};
using PSZHashData = TSZHashData *;

struct TSZSubList
{
    int32_t SearchCount = 0; // 1 + entries compared by the bucket's last search
    std::vector<std::unique_ptr<TSZHashData>> Sublist;
};

class TSZHash
{
public:
    TSZHash(int32_t hashSize, int32_t hashType, bool cleanup);
    ~TSZHash();
    TSZHash(const TSZHash &) = delete;
    TSZHash &operator=(const TSZHash &) = delete;

    // False (nothing changes) when the key is present; else a new entry.
    bool Add(int32_t num, const QString &s) { return addEntry(num, s, nullptr); }
    template <class T>
    bool Add(T *ptr, const QString &s)
    {
        return Add(0, ptr, s);
    }
    template <class T>
    bool Add(int32_t num, T *ptr, const QString &s)
    {
        TSZHashData *e = nullptr;
        if (!addEntry(num, s, &e))
            return false;
        e->SetPtr(ptr);
        return true;
    }

    PSZHashData Search(const QString &s);
    // Removes the entry (its object is not freed); false when absent.
    bool Delete(const QString &s);

    // Free the object of every entry that has one and clear its pointer.
    void CleanupObjects();
    void CleanupObjectLists();

    // Entries in bucket `index`, or in the whole table for a negative index.
    int32_t Count(int32_t index) const;
    int32_t Size() const { return FHashSize; }
    int32_t HashType() const { return FHashType; }
    uint32_t HashValue(const QString &s);
    int32_t OccupatedCount() const;
    double Stdev() const;
    bool Sort() { return false; }
    // SearchCount of the bucket examined by the last Add.
    int32_t LastSearchCount() const { return fSearchCount; }
    bool CleanUpPointers() const { return FCleanup; }

    static bool IsPrime(int64_t n);
    static int64_t NextPrime(int64_t n);

private:
    bool addEntry(int32_t num, const QString &s, TSZHashData **created);
    TSZHashData *find(TSZSubList &bucket, const QString &s);

    int32_t FHashType;
    int32_t FHashSize;
    std::vector<TSZSubList> FHashTable;
    bool FCleanup;
    int32_t fSearchCount = 0;
};
