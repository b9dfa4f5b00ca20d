#!/usr/bin/env python3
"""Cairo 1.16 hands two-argument line-to functions to its spline code, cast to the spline's
three-argument callback type. Native code shrugs at the extra argument; WebAssembly checks every
indirect call's type and traps ("function signature mismatch"). This gives each such function a
three-argument wrapper and passes the wrapper instead. Run in cairo's src/ folder; running it
twice changes nothing."""
import re
import sys

CAST = "(cairo_spline_add_point_func_t)"
# file -> the two-argument functions it casts
NAMED = {
    "cairo-path-fill.c": ["_cairo_filler_line_to"],
    "cairo-path-in-fill.c": ["_cairo_in_fill_line_to"],
    "cairo-path-stroke.c": ["_cairo_stroker_line_to_dashed", "_cairo_stroker_line_to"],
    "cairo-path-stroke-traps.c": ["line_to_dashed"],
}
SIGNATURE = "(void *closure, const cairo_point_t *point, const cairo_slope_t *tangent)"


def patch_named(path, names):
    text = open(path).read()
    if "__spline_point" in text:
        return
    declarations, definitions = "", ""
    for name in names:
        wrapper = name + "__spline_point"
        text = re.sub(re.escape(CAST) + r"\s*" + re.escape(name) + r"\b", wrapper, text)
        declarations += f"static cairo_status_t {wrapper} {SIGNATURE};\n"
        definitions += (f"\nstatic cairo_status_t\n{wrapper} {SIGNATURE}\n"
                        f"{{\n    return {name} (closure, point);\n}}\n")
    # Declared after the includes, defined at the end, where the wrapped functions are known.
    last_include = list(re.finditer(r"^#include .*$", text, re.M))[-1]
    text = text[:last_include.end()] + "\n\n" + declarations + text[last_include.end():]
    open(path, "w").write(text + definitions)


def patch_flattener(path):
    text = open(path).read()
    if "_cpf_spline_point" in text:
        return
    text = text.replace("} cpf_t;\n", "} cpf_t;\n\nstatic cairo_status_t\n_cpf_spline_point "
                        + SIGNATURE + "\n{\n    cpf_t *cpf = closure;\n"
                        "    return cpf->line_to (cpf->closure, point);\n}\n", 1)
    text, count = re.subn(re.escape(CAST) + r"cpf->line_to,\s*cpf->closure,",
                          "_cpf_spline_point, cpf,", text)
    if count != 1:
        sys.exit(f"{path}: the flattener's spline call was not found")
    open(path, "w").write(text)


for file, names in NAMED.items():
    patch_named(file, names)
patch_flattener("cairo-path-fixed.c")
