"""The leaves of a PE file's resource tree, read by python3-pefile, for the tests that compare an
installer's resources with its stub's: {(type, name, language): bytes}, a named level as its
name's text, a numbered one as its number."""


def leaves(pe):
    out = {}
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for n in t.directory.entries:
            for leaf in n.directory.entries:
                key = (str(t.name) if t.name is not None else t.id,
                       str(n.name) if n.name is not None else n.id, leaf.id)
                out[key] = pe.get_data(leaf.data.struct.OffsetToData, leaf.data.struct.Size)
    return out
