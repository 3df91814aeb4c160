/* cache.c: the backend's compiled formulas, keyed by formula text and variable layout,
 * bounded and evicted least recently used first. */
#include "kexla_pg.h"

#include "access/htup_details.h"
#include "funcapi.h"

/* Keeps compiled formulas in a chained hash table whose entries also form a doubly linked list
   from most to least recently used. A lookup moves its entry to the front; an insertion trims from
   the back first, then links the new entry into both structures. Removal takes an entry out of
   both and frees it, and the epoch tells holders of entry pointers that theirs may be gone. */
#define BUCKET_COUNT 4096 /* a power of two */

int CacheCapacity = 1000;
/* Advanced with each eviction and flush; a saved entry pointer may be used only while the epoch
   saved with it still matches. */
uint64 CacheEpoch = 1;

static TCacheEntry *Buckets[BUCKET_COUNT];
static TCacheEntry *Newest, *Oldest;
static int EntryCount;
static int64 CompileCount, HitCount, EvictionCount;

void CacheInit(void) {
  memset(Buckets, 0, sizeof Buckets);
  Newest = Oldest = NULL;
  EntryCount = 0;
}

static void Unlink(TCacheEntry *Entry) {
  if (Entry->Newer != NULL)
    Entry->Newer->Older = Entry->Older;
  else
    Newest = Entry->Older;
  if (Entry->Older != NULL)
    Entry->Older->Newer = Entry->Newer;
  else
    Oldest = Entry->Newer;
  Entry->Newer = Entry->Older = NULL;
}

static void PushNewest(TCacheEntry *Entry) {
  Entry->Older = Newest;
  Entry->Newer = NULL;
  if (Newest != NULL)
    Newest->Newer = Entry;
  else
    Oldest = Entry;
  Newest = Entry;
}

static void Remove(TCacheEntry *Entry) {
  /* Walks the links rather than the entries, so a bucket's first entry needs no special case; the
     entry must be in the chain. */
  TCacheEntry **link = &Buckets[Entry->Hash & (BUCKET_COUNT - 1)];
  while (*link != Entry) link = &(*link)->Chain;
  *link = Entry->Chain;
  Unlink(Entry);
  --EntryCount;
  FreeEntry(Entry);
}

TCacheEntry *CacheLookup(const char *Key, int KeyLength, uint32 Hash) {
  TCacheEntry *entry = Buckets[Hash & (BUCKET_COUNT - 1)];
  for (; entry != NULL; entry = entry->Chain) {
    /* Hash and length are compared first, so memcmp sees only keys of equal length; keys contain
       NULs, which rules out strcmp. */
    if (entry->Hash == Hash && entry->KeyLength == KeyLength &&
        memcmp(entry->Key, Key, KeyLength) == 0) {
      if (entry != Newest) {
        Unlink(entry);
        PushNewest(entry);
      }
      ++HitCount;
      return entry;
    }
  }
  return NULL;
}

/* Makes room first, so the entry being inserted is never the one evicted. */
void CacheInsert(TCacheEntry *Entry) {
  TCacheEntry **bucket = &Buckets[Entry->Hash & (BUCKET_COUNT - 1)];
  CacheTrim(CacheCapacity - 1);
  Entry->Chain = *bucket;
  *bucket = Entry;
  PushNewest(Entry);
  ++EntryCount;
  ++CompileCount;
}

void CacheTrim(int Capacity) {
  if (Capacity < 0) Capacity = 0;
  while (EntryCount > Capacity && Oldest != NULL) {
    Remove(Oldest);
    ++EvictionCount;
    ++CacheEpoch;
  }
}

/* Called when what compiled formulas copied in (the constants) changes. */
void CacheFlush(void) {
  while (Oldest != NULL) Remove(Oldest);
  ++CacheEpoch;
}

/* Counts a hit made without CacheLookup; the entry keeps its place in the eviction order. */
void CacheCountHit(void) { ++HitCount; }

Datum CacheStatsDatum(FunctionCallInfo fcinfo) {
  TupleDesc desc;
  Datum values[5];
  bool nulls[5] = {false, false, false, false, false};
  if (get_call_result_type(fcinfo, NULL, &desc) != TYPEFUNC_COMPOSITE)
    elog(ERROR, "kexla: the cache statistics need a composite result type");
  desc = BlessTupleDesc(desc);
  values[0] = Int32GetDatum(EntryCount);
  values[1] = Int32GetDatum(CacheCapacity);
  values[2] = Int64GetDatum(CompileCount);
  values[3] = Int64GetDatum(HitCount);
  values[4] = Int64GetDatum(EvictionCount);
  return HeapTupleGetDatum(heap_form_tuple(desc, values, nulls));
}
