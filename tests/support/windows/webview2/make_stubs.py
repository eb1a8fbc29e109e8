#!/usr/bin/env python3
"""Writes the stand-in runtime's stub classes from the SDK's WebView2.h.

  make_stubs.py WEBVIEW2_H OUT_H INTERFACE...

For each INTERFACE named, a class Stub<INTERFACE> derives from it and overrides every method of
the interface and of the interfaces it extends, IUnknown's aside: add_* accepts the handler (a
real runtime always does) without keeping it, remove_* succeeds, anything else records its name
and answers E_NOTIMPL. The stand-in's objects derive from these and override what matters, so
their vtables are the header's own, checked by the compiler. Each class also answers which IIDs
it carries (implements), for QueryInterface.
"""

import re
import sys

INTERFACE = re.compile(
    r'MIDL_INTERFACE\("[0-9a-fA-F-]+"\)\s*\n\s*(\w+)\s*:\s*public\s+(\w+)\s*\{\s*public:(.*?)\n\s*\};',
    re.S)
METHOD = re.compile(r"virtual\s+(?:/\*.*?\*/\s*)?HRESULT\s+STDMETHODCALLTYPE\s+(\w+)\((.*?)\)\s*=\s*0;",
                    re.S)
COMMENT = re.compile(r"/\*.*?\*/", re.S)


def parse(header):
    interfaces = {}
    for name, base, body in INTERFACE.findall(header):
        methods = []
        for method, params in METHOD.findall(body):
            params = " ".join(COMMENT.sub("", params).split())
            methods.append((method, params))
        interfaces[name] = (base, methods)
    return interfaces


def chain(interfaces, name):
    """The interface and those it extends, the most basic first, IUnknown left out."""
    names = []
    while name in interfaces:
        names.append(name)
        name = interfaces[name][0]
    if name != "IUnknown":
        sys.exit(f"{names[-1]} extends {name}, which WebView2.h does not declare")
    return names[::-1]


def arguments(params):
    """The parameters' names, in order ("" for none)."""
    if params in ("", "void"):
        return []
    return [re.findall(r"\w+", p)[-1] for p in params.split(",")]


def stub(interface, method, params):
    args = arguments(params)
    if method.startswith("add_") and len(args) == 2:
        body = f"return standin::acceptHandler({args[1]});"
    elif method.startswith("remove_"):
        body = "return S_OK;"
    else:
        body = f'return standin::notImplemented("{interface}.{method}");'
    unused = "".join(f"(void){a}; " for a in args)
    return f"  HRESULT STDMETHODCALLTYPE {method}({params}) override {{ {unused}{body} }}\n"


def main():
    header_path, out_path, *wanted = sys.argv[1:]
    with open(header_path, encoding="utf-8", errors="replace") as f:
        interfaces = parse(f.read())
    out = ["// Made by make_stubs.py from WebView2.h: do not edit.\n#pragma once\n",
           '#include "stub_support.h"\n\nnamespace standin {\n']
    for name in wanted:
        if name not in interfaces:
            sys.exit(f"{name} is not in WebView2.h")
        names = chain(interfaces, name)
        out.append(f"\nclass Stub{name} : public {name} {{\n public:\n")
        iids = " || ".join(f"riid == IID_{n}" for n in ["IUnknown", *names])
        out.append(f"  static bool implements(REFIID riid) {{ return {iids}; }}\n")
        for declaring in names:
            for method, params in interfaces[declaring][1]:
                out.append(stub(declaring, method, params))
        out.append(f" protected:\n  virtual ~Stub{name}() = default;\n}};\n")
    out.append("\n}  // namespace standin\n")
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("".join(out))


if __name__ == "__main__":
    main()
