/* The Quorvanel plug-in boundary on Linux x86_64, as plain C records.
 *
 * Both the tapeloom plug-in and our own host compile exactly these
 * declarations. Every record travels by value under the System V AMD64
 * convention; owned memory comes from malloc and is released with free by its
 * receiver. A capacity of 0 owns nothing: its pointer is a placeholder
 * (QV_TEXT_PLACEHOLDER or QV_LIST_PLACEHOLDER) that is never dereferenced or
 * freed. Texts are UTF-8 without a terminator; the length is authoritative. */
#ifndef QUORVANEL_ABI_H
#define QUORVANEL_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define QV_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define QV_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#define QV_ABI_VERSION 1u
#define QV_TEXT_PLACEHOLDER ((uint8_t *)(uintptr_t)1)
#define QV_LIST_PLACEHOLDER ((void *)(uintptr_t)8)

/* First word of a PluginStatus that reports success; never an error kind. */
#define QV_STATUS_OK 10u

/* Error kinds the plug-in produces; 0-5 and 7 belong to the host. */
#define QV_ERROR_NOT_SUPPORTED 6u
#define QV_ERROR_NOT_FOUND 8u
#define QV_ERROR_OTHER 9u

#define QV_RESULT_VALUE 0u
#define QV_RESULT_ERROR 1u

typedef struct QvOwnedText {
  size_t capacity; /* bytes owned at ptr; 0 = nothing owned */
  uint8_t *ptr;
  size_t len;
} QvOwnedText;

typedef struct QvStr { /* borrowed for the call that receives it */
  const uint8_t *ptr;
  size_t len;
} QvStr;

typedef struct QvRef { /* interface reference */
  void *obj;
  const void *table; /* starts with a QvTableHead */
} QvRef;

typedef struct QvTableHead {
  void (*release)(void *obj); /* may be null */
  size_t size;
  size_t align;
} QvTableHead;

typedef struct QvError {
  uint64_t kind;
  QvOwnedText message;
} QvError;

struct QvJson;
struct QvEntry;
struct QvRow;

typedef struct QvJsonList {
  size_t capacity;
  struct QvJson *ptr;
  size_t len;
} QvJsonList;

/* Object members: keys unique and strictly ascending in unsigned byte order. */
typedef struct QvEntryList {
  size_t capacity;
  struct QvEntry *ptr;
  size_t len;
} QvEntryList;

#define QV_JSON_NULL 0u
#define QV_JSON_BOOL 1u
#define QV_JSON_NUMBER 2u
#define QV_JSON_STRING 3u
#define QV_JSON_ARRAY 4u
#define QV_JSON_OBJECT 5u

#define QV_NUMBER_UNSIGNED 0u /* any integer >= 0 */
#define QV_NUMBER_NEGATIVE 1u /* an integer < 0 */
#define QV_NUMBER_FLOAT 2u    /* finite binary64, whole or not */

typedef struct QvNumber {
  uint64_t kind;
  union {
    uint64_t u;
    int64_t i;
    double f;
  } bits;
  uint64_t unused;
} QvNumber;

/* Bytes not used by a kind are written as 0 and ignored on receipt. */
typedef struct QvJson {
  uint8_t kind;
  uint8_t boolean; /* QV_JSON_BOOL: 0 false, 1 true */
  uint8_t reserved[6];
  union {
    QvNumber number;
    QvOwnedText string;
    QvJsonList array;
    QvEntryList object;
  } as;
} QvJson;

typedef struct QvEntry {
  QvOwnedText key;
  QvJson value;
} QvEntry;

/* A query row: column name -> value, in the host's column order. */
typedef struct QvRow {
  QvEntryList entries;
  uint64_t reserved[3];
} QvRow;

typedef struct QvRowList {
  size_t capacity;
  struct QvRow *ptr;
  size_t len;
} QvRowList;

/* code QV_STATUS_OK: success, payload.rows holds the rows of a query and is
 * zero (and ignored) for every other operation. Any other code is the kind of
 * a PluginError whose message is payload.message. */
typedef struct QvStatus {
  uint64_t code;
  union {
    QvOwnedText message;
    QvRowList rows;
  } payload;
} QvStatus;

typedef struct QvResult {
  uint64_t tag; /* QV_RESULT_VALUE or QV_RESULT_ERROR */
  union {
    QvJson value;
    QvError error;
  } payload;
} QvResult;

/* Always passed with length 0; the element form is not used. */
typedef struct QvParams {
  const void *ptr;
  size_t len;
} QvParams;

typedef struct QvMetadata {
  QvOwnedText id;
  QvOwnedText name;
  QvOwnedText version;
  QvOwnedText description;
  QvOwnedText author;
  uint32_t value;
  uint32_t padding;
} QvMetadata;

typedef struct QvPluginTable QvPluginTable;

typedef struct QvPluginHandle {
  void *obj;
  const QvPluginTable *table;
} QvPluginHandle;

struct QvPluginTable {
  QvTableHead head;
  QvMetadata (*metadata)(void *obj);
  QvStatus (*on_load)(void *obj, QvRef host_context, QvRef registry);
  QvStatus (*on_unload)(void *obj);
  QvStatus (*notify)(void *obj, QvJson value);
  QvResult (*execute_workflow_step)(void *obj, uint64_t arg1, uint64_t arg2, QvJson value);
};

typedef QvResult (*QvCallCommandFn)(void *obj, QvJson args, QvRef host_context);

/* Three entries, all the same routine: a host may call any of them. */
typedef struct QvCommandHandlerTable {
  QvTableHead head;
  QvCallCommandFn call_command[3];
} QvCommandHandlerTable;

/* Operations 2 to 8 are the host's own business; the plug-in never calls them. */
typedef struct QvHostContextTable {
  QvTableHead head;
  QvRef (*database)(void *obj);
  void (*host_ops[7])(void *obj);
  void (*log)(void *obj, uint8_t level, QvStr text);
} QvHostContextTable;

typedef struct QvDatabaseTable {
  QvTableHead head;
  QvStatus (*query)(void *obj, QvStr sql, QvParams params);
  QvStatus (*execute)(void *obj, QvStr sql, QvParams params);
  QvStatus (*create_table)(void *obj, QvStr name, QvStr columns);
} QvDatabaseTable;

typedef struct QvRegistryTable {
  QvTableHead head;
  QvStatus (*register_command)(void *obj, QvStr name, QvRef handler);
} QvRegistryTable;

/* The three exports of a plug-in library. */
typedef uint32_t (*QvAbiVersionFn)(void);
typedef QvPluginHandle (*QvPluginCreateFn)(void);
typedef void (*QvPluginDestroyFn)(QvPluginHandle handle);

/* Defined by the plug-in library; a host resolves them with dlsym. */
uint32_t _quorvanel_abi_version(void);
QvPluginHandle _quorvanel_plugin_create(void);
void _quorvanel_plugin_destroy(QvPluginHandle handle);

#define QV_EXPORT_ABI_VERSION "_quorvanel_abi_version"
#define QV_EXPORT_PLUGIN_CREATE "_quorvanel_plugin_create"
#define QV_EXPORT_PLUGIN_DESTROY "_quorvanel_plugin_destroy"

/* Sizes and offsets are the boundary itself: a change here breaks every host. */
QV_STATIC_ASSERT(sizeof(void *) == 8, "64-bit pointers");
QV_STATIC_ASSERT(sizeof(QvOwnedText) == 24, "owned text");
QV_STATIC_ASSERT(offsetof(QvOwnedText, ptr) == 8 && offsetof(QvOwnedText, len) == 16, "owned text");
QV_STATIC_ASSERT(sizeof(QvStr) == 16 && offsetof(QvStr, len) == 8, "borrowed text");
QV_STATIC_ASSERT(sizeof(QvRef) == 16 && offsetof(QvRef, table) == 8, "interface reference");
QV_STATIC_ASSERT(sizeof(QvTableHead) == 24 && offsetof(QvTableHead, size) == 8 &&
                     offsetof(QvTableHead, align) == 16,
                 "table head");
QV_STATIC_ASSERT(sizeof(QvError) == 32 && offsetof(QvError, message) == 8, "plugin error");
QV_STATIC_ASSERT(sizeof(QvJsonList) == 24 && sizeof(QvEntryList) == 24 && sizeof(QvRowList) == 24,
                 "lists");
QV_STATIC_ASSERT(offsetof(QvJsonList, ptr) == 8 && offsetof(QvJsonList, len) == 16, "list");
QV_STATIC_ASSERT(sizeof(QvNumber) == 24 && offsetof(QvNumber, bits) == 8, "number");
QV_STATIC_ASSERT(sizeof(QvJson) == 32, "json value");
QV_STATIC_ASSERT(offsetof(QvJson, kind) == 0 && offsetof(QvJson, boolean) == 1 &&
                     offsetof(QvJson, as) == 8,
                 "json value");
QV_STATIC_ASSERT(offsetof(QvJson, as.number.bits) == 16 && offsetof(QvJson, as.string.ptr) == 16,
                 "json payload");
QV_STATIC_ASSERT(sizeof(QvEntry) == 56 && offsetof(QvEntry, value) == 24, "object entry");
QV_STATIC_ASSERT(sizeof(QvRow) == 48 && offsetof(QvRow, reserved) == 24, "row");
QV_STATIC_ASSERT(sizeof(QvStatus) == 32 && offsetof(QvStatus, payload) == 8, "plugin status");
QV_STATIC_ASSERT(sizeof(QvResult) == 40 && offsetof(QvResult, payload) == 8, "plugin result");
QV_STATIC_ASSERT(offsetof(QvResult, payload.error.message) == 16, "plugin result error");
QV_STATIC_ASSERT(sizeof(QvParams) == 16 && offsetof(QvParams, len) == 8, "parameter list");
QV_STATIC_ASSERT(sizeof(QvMetadata) == 128, "metadata");
QV_STATIC_ASSERT(offsetof(QvMetadata, name) == 24 && offsetof(QvMetadata, version) == 48 &&
                     offsetof(QvMetadata, description) == 72 &&
                     offsetof(QvMetadata, author) == 96 && offsetof(QvMetadata, value) == 120,
                 "metadata");
QV_STATIC_ASSERT(sizeof(QvPluginHandle) == 16 && offsetof(QvPluginHandle, table) == 8,
                 "plugin handle");
QV_STATIC_ASSERT(sizeof(QvPluginTable) == 64, "plugin table");
QV_STATIC_ASSERT(offsetof(QvPluginTable, metadata) == 24 && offsetof(QvPluginTable, on_load) == 32 &&
                     offsetof(QvPluginTable, on_unload) == 40 &&
                     offsetof(QvPluginTable, notify) == 48 &&
                     offsetof(QvPluginTable, execute_workflow_step) == 56,
                 "plugin table");
QV_STATIC_ASSERT(sizeof(QvCommandHandlerTable) == 48 &&
                     offsetof(QvCommandHandlerTable, call_command) == 24,
                 "command handler table");
QV_STATIC_ASSERT(sizeof(QvHostContextTable) == 96 && offsetof(QvHostContextTable, database) == 24 &&
                     offsetof(QvHostContextTable, host_ops) == 32 &&
                     offsetof(QvHostContextTable, log) == 88,
                 "host context table");
QV_STATIC_ASSERT(sizeof(QvDatabaseTable) == 48 && offsetof(QvDatabaseTable, query) == 24 &&
                     offsetof(QvDatabaseTable, execute) == 32 &&
                     offsetof(QvDatabaseTable, create_table) == 40,
                 "database table");
QV_STATIC_ASSERT(sizeof(QvRegistryTable) == 32 && offsetof(QvRegistryTable, register_command) == 24,
                 "registry table");

#ifdef __cplusplus
}
#endif

#undef QV_STATIC_ASSERT

#endif /* QUORVANEL_ABI_H */
