/* kxeval.h: the public C interface of the Kexla formula engine (libkxeval.so).
 *
 * A host compiles a formula once on a handle and evaluates it on request against its
 * own variables, constants and functions. Every function that can fail returns a
 * 16-bit status: 1 is success, any other code has a message (KXGETERRORSTRING).
 * Threads: any number of threads may call the library at once, each working on handles of
 * its own; one handle is used by one thread at a time. Making and freeing handles,
 * compiling, constants, host-function registration and enumeration may run alongside
 * each other and alongside evaluations on other handles; evaluating a compiled formula
 * takes no lock. RAND draws from one sequence for the whole process. */
#ifndef KXEVAL_H
#define KXEVAL_H

#include <stdint.h>

/* The release this header belongs to; the build and the pkg-config file take their
 * version from here. */
#define KXEVAL_VERSION_MAJOR 0
#define KXEVAL_VERSION_MINOR 1
#define KXEVAL_VERSION_PATCH 0
#define KXEVAL_VERSION_STRING "0.1.0"

#if defined(KX_BUILDING_LIBRARY)
#define KX_API __attribute__((visibility("default")))
#else
#define KX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Type codes of TExprValue.Type. */
enum {
  KX_INTEGER = 0, KX_BOOLEAN = 1, KX_CHAR = 2, KX_FLOAT = 3, KX_STRING = 4, KX_POINTER = 5,
  KX_PCHAR = 6, KX_OBJECT = 7, KX_CLASS = 8, KX_DATE = 9, KX_BOOL = 10, KX_ANY = 11,
  KX_NOVALUE = 14
};

/* Flag bits of TExprValue.Flags. */
enum { KX_OWNS_PAYLOAD = 1, KX_CONSTANT_MARK = 4 };

/* The ten-byte value record: a wire format shared with the library. A String payload
 * points to a length-prefixed string (length byte, then at most 255 characters). */
#pragma pack(push, 1)
typedef struct TExprValue {
  uint8_t Flags;          /* bit 0 OwnsPayload, bit 2 ConstantMark */
  uint8_t Type;           /* type code 0..11, 14 */
  union {
    int32_t Integer;      /* Integer */
    uint8_t Boolean;      /* Boolean */
    uint8_t Char;         /* Char */
    double Float;         /* Float and Date: days since 31 December of year 0 */
    const unsigned char *String;  /* length-prefixed string */
    void *Pointer;        /* Pointer, Object, Class */
    char *PChar;          /* NUL-terminated buffer */
    uint16_t BOOL;        /* BOOL */
    uint8_t Raw[8];
  } Payload;
} TExprValue;             /* sizeof == 10 */
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(TExprValue) == 10, "TExprValue is a ten-byte wire format");
#else
_Static_assert(sizeof(TExprValue) == 10, "TExprValue is a ten-byte wire format");
#endif

/* Host procedures the library calls. */
typedef void (*KXFunctionProc)(uint8_t ArgCount, TExprValue *Args, TExprValue *Result,
                               int16_t *Status, int32_t UserData);
typedef int16_t (*KXFindVarCallback)(const char *Name, uint8_t *VarType, int32_t *Data,
                                     int32_t CallbackData);
typedef int16_t (*KXGetVarCallback)(const char *Name, TExprValue *Value, int32_t Data,
                                    int32_t CallbackData);
typedef int16_t (*KXSetVarCallback)(const char *Name, const TExprValue *Value, int32_t Data,
                                    int32_t CallbackData);
typedef void (*KXEnumCallback)(const char *Name, uint8_t ResultType, const char *Signature,
                               uint8_t MinArgs, int32_t UserData);

/* Frame and errors. */
KX_API int32_t KXINITEXPRESSION(int32_t UserData);
KX_API int16_t KXFREEEXPRESSION(int32_t Handle);
KX_API void KXGETERRORSTRING(int16_t Code, char *Buffer, uint16_t MaxLen);
KX_API int16_t KXGETERRORPOS(int32_t Handle, int16_t *Pos);

/* Formulas and results. */
KX_API int16_t KXSETEXPRESSION(int32_t Handle, const char *Text);
KX_API int16_t KXREPARSEEXPRESSION(int32_t Handle);
KX_API int16_t KXGETEXPRESSION(int32_t Handle, char *Buffer, uint16_t MaxLen);
KX_API int16_t KXCLEAREXPRESSION(int32_t Handle);
KX_API int16_t KXGETRETURNTYPE(int32_t Handle);
KX_API int16_t KXEVALUATE(int32_t Handle, char *Buffer, uint16_t MaxLen);
KX_API int16_t KXEVALUATEPRIM(int32_t Handle, TExprValue *Value);
KX_API void KXFREEVALUE(TExprValue *Value);
KX_API TExprValue KXCOPYVALUE(const TExprValue *Source);
KX_API int16_t KXGETSTRINGRESULT(int32_t Handle, char *Buffer, uint16_t MaxLen);
KX_API int16_t KXGETFLOATRESULT(int32_t Handle, double *Result);
KX_API int16_t KXGETBOOLEANRESULT(int32_t Handle, int16_t *Result);
KX_API int16_t KXGETINTEGERRESULT(int32_t Handle, int32_t *Result);
KX_API int16_t KXGETDATERESULT(int32_t Handle, double *Result);
KX_API int16_t KXEVALEXPRESSION(const char *Formula, uint8_t *ResultType, char *Buffer,
                                uint16_t MaxLen);

/* Variables of a handle. */
KX_API int16_t KXADDVARIABLE(int32_t Handle, const char *Name, uint8_t Type);
KX_API int16_t KXPARSEADDVARIABLE(int32_t Handle, const char *Name, const char *Formula);
KX_API int16_t KXSETVARIABLEPRIM(int32_t Handle, const char *Name, const TExprValue *Value);
KX_API int16_t KXSETVARFROMSTRING(int32_t Handle, const char *Name, const char *Text);
KX_API int16_t KXSETSTRINGVARIABLE(int32_t Handle, const char *Name, const char *Text);
KX_API int16_t KXSETINTEGERVARIABLE(int32_t Handle, const char *Name, int32_t N);
KX_API int16_t KXSETFLOATVARIABLE(int32_t Handle, const char *Name, double X);
KX_API int16_t KXSETBOOLEANVARIABLE(int32_t Handle, const char *Name, int16_t B);
KX_API int16_t KXSETDATEVARIABLE(int32_t Handle, const char *Name, double X);
KX_API int16_t KXGETVARIABLEPRIM(int32_t Handle, const char *Name, TExprValue *Value);
KX_API int16_t KXGETVARASSTRING(int32_t Handle, const char *Name, char *Buffer, uint16_t MaxLen);
KX_API int16_t KXGETSTRINGVARIABLE(int32_t Handle, const char *Name, char *Buffer,
                                   uint16_t MaxLen);
KX_API int16_t KXGETINTEGERVARIABLE(int32_t Handle, const char *Name, int32_t *Result);
KX_API int16_t KXGETFLOATVARIABLE(int32_t Handle, const char *Name, double *Result);
KX_API int16_t KXGETBOOLEANVARIABLE(int32_t Handle, const char *Name, int16_t *Result);
KX_API int16_t KXGETDATEVARIABLE(int32_t Handle, const char *Name, double *Result);
KX_API int16_t KXPEEKVARIABLE(int32_t Handle, int16_t Index, char *NameBuffer, uint16_t MaxLen,
                              TExprValue *Value);
KX_API int16_t KXPEEKVARVB(int32_t Handle, int16_t Index, char *NameBuffer, uint16_t NameMaxLen,
                           int16_t *VarType, char *ValueBuffer, uint16_t ValueMaxLen);
KX_API int16_t KXGETVARPTR(int32_t Handle, const char *Name, uint8_t *VarType, void **Address);
KX_API int16_t KXFREEVARIABLE(int32_t Handle, const char *Name);
KX_API int16_t KXFREEVARIABLELIST(int32_t Handle);
KX_API int16_t KXGETVARIABLECOUNT(int32_t Handle);
KX_API int16_t KXSETVARIABLECALLBACKS(int32_t Handle, KXFindVarCallback Find,
                                      KXGetVarCallback Get, KXSetVarCallback Set,
                                      int32_t CallbackData);

/* Constants and functions, library-wide. */
KX_API int16_t KXADDCONSTANTPRIM(const char *Name, const TExprValue *Value);
KX_API int16_t KXPARSEADDCONSTANT(const char *Name, const char *Formula);
KX_API int16_t KXADDSTRINGCONSTANT(const char *Name, const char *Text);
KX_API int16_t KXADDDATECONSTANT(const char *Name, double X);
KX_API int16_t KXADDNUMERICCONSTANT(const char *Name, double X);
KX_API int16_t KXADDBOOLEANCONSTANT(const char *Name, int16_t B);
KX_API int16_t KXGETCONSTANTPRIM(const char *Name, TExprValue *Value);
KX_API int16_t KXGETCONSTASSTRING(const char *Name, char *Buffer, uint16_t MaxLen);
KX_API int16_t KXFREECONSTANT(const char *Name);
KX_API int16_t KXFREECONSTANTS(void);
KX_API int16_t KXGETFUNCTIONCOUNT(void);
KX_API int16_t KXENUMFUNCTIONS(KXEnumCallback Callback, int32_t UserData);
KX_API int16_t KXGETFUNCTIONPROTO(const char *Name, int32_t Reserved, char *SignatureBuffer,
                                  uint8_t *MinArgs);
KX_API int16_t KXREGISTERFUNCTION(const char *Name, uint8_t ResultType, const char *Signature,
                                  int16_t MinArgs, KXFunctionProc Proc);
KX_API int16_t KXUNREGISTERFUNCTION(int16_t Id);

/* String and date helpers. Results of the PAS forms go into a 256-byte buffer the
 * caller passes first (length byte and up to 255 characters). */
KX_API void KXSTRNCPY(char *Dest, const unsigned char *Source, uint16_t MaxLen);
KX_API unsigned char *KXCREATESTRING(const char *Text);
KX_API unsigned char *KXSTRINGFROMLPZ(const char *Text);
KX_API unsigned char *KXSTRINGFROMPAS(const unsigned char *S);
KX_API void KXSTRINGTOPASSTRING(unsigned char *Result, const unsigned char *S);
KX_API void KXLPZTODATE(const char *Text, double *Date);
KX_API void KXSTRINGTODATE(const unsigned char *S, double *Date);
KX_API double KXPASSTRINGTODATE(const unsigned char *S);
KX_API void KXDATETOPASSTRING(unsigned char *Result, double X);

/* What a formula refers to: each name it uses, in the order of first use, resolved as
 * compiling resolves it (keywords, functions and constants, then the handle's own
 * variables, then the host's find callback). Names of variables, and unknown names, are
 * given as variables are looked up: upper case, cut to their first 32 characters; a
 * bracketed name keeps its brackets and case. */
enum {
  KX_REF_OWN_VARIABLE = 1, KX_REF_HOST_VARIABLE = 2, KX_REF_BRACKETED = 3, KX_REF_CONSTANT = 4,
  KX_REF_FUNCTION = 5, KX_REF_HOST_FUNCTION = 6, KX_REF_UNKNOWN = 7
};
enum { KX_REF_ASSIGNED = 1 };  /* KXReference.Flags: some use is the target of ":=" */
enum { KX_NO_HANDLE = -1 };    /* KXGETTEXTREFERENCES without a handle */

typedef struct KXReference {
  char Name[256];     /* NUL-terminated, at most 255 characters */
  uint8_t Kind;       /* KX_REF_... */
  uint8_t Type;       /* type code; a function's result type; KX_NOVALUE when not known */
  uint8_t Flags;      /* KX_REF_ASSIGNED */
  uint8_t Reserved;   /* 0 */
  int16_t Position;   /* 1-based index of the first use's first character */
} KXReference;        /* sizeof == 262 */

#ifdef __cplusplus
static_assert(sizeof(KXReference) == 262, "KXReference is a fixed layout");
#else
_Static_assert(sizeof(KXReference) == 262, "KXReference is a fixed layout");
#endif

/* The names of the handle's formula, resolved against the handle as it is now. At most
 * MaxCount records go into References; *Count receives how many there are. A handle
 * without a formula has none: 1, or the status of its failed compilation. */
KX_API int16_t KXGETREFERENCES(int32_t Handle, KXReference *References, int16_t MaxCount,
                               int16_t *Count);
/* The names of Formula, with the handle's variables and find callback taken into account
 * (Handle KX_NO_HANDLE: the library's names only). A formula that does not parse gives
 * the status and *ErrorPos compiling gives, and no records; a name nobody knows is no
 * failure but a record of kind KX_REF_UNKNOWN. *ErrorPos is -1 on success. */
KX_API int16_t KXGETTEXTREFERENCES(int32_t Handle, const char *Formula,
                                   KXReference *References, int16_t MaxCount, int16_t *Count,
                                   int16_t *ErrorPos);

/* Columns: one compiled formula over many rows in one call. A column is the host's array
 * of one own variable's values, row 0 at Data, each next row Stride bytes further (0: the
 * element's own size; negative strides walk backwards). Elements by Type: KX_INTEGER
 * int32_t, KX_BOOLEAN uint8_t (non-zero is true), KX_FLOAT and KX_DATE double, KX_STRING
 * const char * (NUL-terminated, the first 255 characters count; a null pointer is a
 * missing value). The library reads columns only inside the evaluating calls below.
 * Each row gives what storing its values into the variables and one evaluation would
 * give; the evaluating calls return the number of failed rows, or a negated status when
 * the call could not run at all. Results and Statuses hold row First + i at index i. */
KX_API int16_t KXBINDCOLUMN(int32_t Handle, const char *Name, uint8_t Type, const void *Data,
                            int32_t Stride);
KX_API int16_t KXCLEARCOLUMNS(int32_t Handle);
KX_API int32_t KXEVALUATECOLUMNS(int32_t Handle, int32_t First, int32_t Count,
                                 uint8_t ResultType, void *Results, int32_t ResultStride,
                                 int16_t *Statuses);
KX_API int32_t KXEVALUATETEXTS(int32_t Handle, int32_t First, int32_t Count, char *Buffer,
                               uint16_t MaxLen, int32_t Stride, int16_t *Statuses);
KX_API int32_t KXEVALUATERECORDS(int32_t Handle, int32_t First, int32_t Count,
                                 TExprValue *Results, int16_t *Statuses);

#ifdef __cplusplus
}
#endif

#endif /* KXEVAL_H */
