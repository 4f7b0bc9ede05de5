/*
 * Maps text keys to entries held in buckets, each a list walked from front to back. HashValue
 * turns a key into a bucket index, and adding, searching and deleting all start from it, so the
 * bucket count stays as the constructor set it. The table owns its entries, but it frees the
 * objects they point to only through FreeObject, from CleanupObjects or from the destructor when
 * cleanup is on.
 */
#include "gemeinsamme_bibliotheken/database/SZHash.h"

#include <algorithm>
#include <cmath>

void TSZHashData::FreeObject()
{
    if (Ptr && FFree)
        FFree(Ptr);
    // With both pointers cleared a second call does nothing, such as the destructor's after an
    // explicit CleanupObjects.
    Ptr = nullptr;
    FFree = nullptr;
}

bool TSZHash::IsPrime(int64_t n)
{
    if (n < 4)
        return n > 1;
    if (n % 6 != 1 && n % 6 != 5)
        return false;
    // Primes above 3 leave remainder 1 or 5 modulo 6, so d and d + 2 cover the possible divisors:
    // for 49, d = 5 tests 5 and then 7, which divides.
    for (int64_t d = 5; d * d <= n; d += 6) {
        if (n % d == 0 || n % (d + 2) == 0)
            return false;
    }
    return true;
}

int64_t TSZHash::NextPrime(int64_t n)
{
    if (IsPrime(n))
        return n;
    // From 4 the loop would start at b = -1 and reach 7 first, because it tries b + 2 before b.
    if (n == 4)
        return 5;
    // Candidates around the multiples of 6; the result may lie below n
    // (1023 gives 1021).
    for (int64_t b = (n + 1) / 6 * 6 - 1;; b += 6) {
        if (IsPrime(b + 2))
            return b + 2;
        if (IsPrime(b))
            return b;
    }
}

TSZHash::TSZHash(int32_t hashSize, int32_t hashType, bool cleanup)
    : FHashType(hashType),
      FHashSize(int32_t(NextPrime(std::max<int64_t>(hashSize, 4)))),
      FHashTable(size_t(FHashSize)),
      FCleanup(cleanup)
{
}

TSZHash::~TSZHash()
{
    if (FCleanup)
        CleanupObjects();
}

uint32_t TSZHash::HashValue(const QString &s)
{
    // The correction is stored, so HashType() reports 1 once a key has been hashed.
    if (FHashType < 1 || FHashType > 4)
        FHashType = 1;
    // The hash runs over the first n bytes of the UTF-16 (little-endian) text,
    // n being the number of characters: "A" covers 0x41, "AB" 0x41 0x00.
    // Stored tables and their sizing were tuned with this, so it stays.
    const qsizetype n = s.size();
    const char16_t *chars = reinterpret_cast<const char16_t *>(s.utf16());
    uint32_t h = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ch = chars[i / 2];
        const uint32_t c = (i % 2 == 0) ? (ch & 0xFFu) : (ch >> 8);
        switch (FHashType) {
        case 2: h = (h << 5) ^ (h >> 27) ^ c; break;
        case 3: h = h * 31u ^ c; break;
        case 4: {
            h = (h << 4) + c;
            const uint32_t g = h & 0xF0000000u;
            if (g != 0)
                h ^= g >> 24;
            // Clearing the top four bits keeps h below 2^28, so the next shift by 4 loses none.
            h &= ~g;
            break;
        }
        default: h = h * 43u ^ c; break;
        }
    }
    // With 1021 buckets, type 1 puts "A" in bucket 65 and "AB" in 65 * 43 = 2795 modulo 1021 =
    // 753.
    return h % uint32_t(FHashSize);
}

TSZHashData *TSZHash::find(TSZSubList &bucket, const QString &s)
{
    int32_t compared = 0;
    TSZHashData *found = nullptr;
    for (const auto &e : bucket.Sublist) {
        ++compared;
        if (e->key == s) {
            found = e.get();
            break;
        }
    }
    bucket.SearchCount = compared + 1;
    return found;
}

bool TSZHash::addEntry(int32_t num, const QString &s, TSZHashData **created)
{
    TSZSubList &bucket = FHashTable[HashValue(s)];
    const bool present = find(bucket, s) != nullptr;
    fSearchCount = bucket.SearchCount;
    if (present)
        return false;
    auto e = std::make_unique<TSZHashData>();
    e->Int = num;
    e->key = s;
    // The entry lives on the heap, so this address stays valid when the vector grows, until the
    // entry is deleted.
    if (created)
        *created = e.get();
    bucket.Sublist.push_back(std::move(e));
    return true;
}

PSZHashData TSZHash::Search(const QString &s)
{
    const uint32_t index = HashValue(s);
    if (index >= uint32_t(FHashTable.size()))
        return nullptr;
    return find(FHashTable[index], s);
}

bool TSZHash::Delete(const QString &s)
{
    auto &list = FHashTable[HashValue(s)].Sublist;
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto &e) { return e->key == s; });
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

void TSZHash::CleanupObjects()
{
    for (TSZSubList &bucket : FHashTable) {
        for (auto &e : bucket.Sublist)
            e->FreeObject();
    }
}

void TSZHash::CleanupObjectLists() { CleanupObjects(); }

int32_t TSZHash::Count(int32_t index) const
{
    if (index < 0) {
        int64_t total = 0;
        for (const TSZSubList &b : FHashTable)
            total += int64_t(b.Sublist.size());
        return int32_t(total);
    }
    if (index >= FHashSize)
        return 0;
    return int32_t(FHashTable[size_t(index)].Sublist.size());
}

int32_t TSZHash::OccupatedCount() const
{
    return int32_t(std::count_if(FHashTable.begin(), FHashTable.end(), [](const TSZSubList &b) { return !b.Sublist.empty(); }));
}

double TSZHash::Stdev() const
{
    double sum = 0, sumSq = 0;
    int64_t n = 0;
    for (const TSZSubList &b : FHashTable) {
        if (b.Sublist.empty())
            continue;
        const double c = double(b.Sublist.size());
        sum += c;
        sumSq += c * c;
        ++n;
    }
    if (n == 0)
        return 0.0;
    const double mean = sum / double(n);
    // Buckets of 1 and 3 entries have mean 2 and give sqrt(10 / 2 - 4) = 1; max keeps a rounding
    // error below zero from becoming NaN.
    return std::sqrt(std::max(0.0, sumSq / double(n) - mean * mean));
}
