"""A STEP text of one box-shaped solid, written from its eight corners: six planar faces bounded by straight
edges, each loop counter-clockwise about the face's outward normal, lengths declared in millimetres."""


def _sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def _cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def _unit(v):
    n = sum(x * x for x in v) ** 0.5
    return tuple(x / n for x in v)


def _num(x):
    return f"{float(x):.6f}"


def box_step(name, dx, dy, dz):
    """The text of a file holding a `dx` × `dy` × `dz` mm box with a corner at the origin, its product `name`."""
    lines = []

    def add(text):
        lines.append(text)
        return len(lines)

    def point(p):
        return add(f"CARTESIAN_POINT('',({','.join(_num(x) for x in p)}))")

    def direction(d):
        return add(f"DIRECTION('',({','.join(_num(x) for x in d)}))")

    corners = {}
    vertices = {}
    for x in (0, dx):
        for y in (0, dy):
            for z in (0, dz):
                corners[(x, y, z)] = point((x, y, z))
                vertices[(x, y, z)] = add(f"VERTEX_POINT('',#{corners[(x, y, z)]})")
    # Each face's corners in order about its outward normal.
    faces = [
        [(0, 0, 0), (0, dy, 0), (dx, dy, 0), (dx, 0, 0)],
        [(0, 0, dz), (dx, 0, dz), (dx, dy, dz), (0, dy, dz)],
        [(0, 0, 0), (dx, 0, 0), (dx, 0, dz), (0, 0, dz)],
        [(0, dy, 0), (0, dy, dz), (dx, dy, dz), (dx, dy, 0)],
        [(0, 0, 0), (0, 0, dz), (0, dy, dz), (0, dy, 0)],
        [(dx, 0, 0), (dx, dy, 0), (dx, dy, dz), (dx, 0, dz)],
    ]
    edges = {}

    def edge(a, b):
        """The edge between two corners, made once from the first corner met; with the sense it is used in."""
        if (b, a) in edges:
            return edges[(b, a)], ".F."
        if (a, b) not in edges:
            d = _unit(_sub(b, a))
            vector = add(f"VECTOR('',#{direction(d)},1.)")
            line = add(f"LINE('',#{corners[a]},#{vector})")
            edges[(a, b)] = add(f"EDGE_CURVE('',#{vertices[a]},#{vertices[b]},#{line},.T.)")
        return edges[(a, b)], ".T."

    made = []
    for ring in faces:
        used = []
        for i in range(4):
            e, sense = edge(ring[i], ring[(i + 1) % 4])
            used.append(add(f"ORIENTED_EDGE('',*,*,#{e},{sense})"))
        loop = add(f"EDGE_LOOP('',({','.join('#' + str(u) for u in used)}))")
        bound = add(f"FACE_OUTER_BOUND('',#{loop},.T.)")
        normal = _unit(_cross(_sub(ring[1], ring[0]), _sub(ring[2], ring[1])))
        along = _unit(_sub(ring[1], ring[0]))
        axis = add(f"AXIS2_PLACEMENT_3D('',#{point(ring[0])},#{direction(normal)},#{direction(along)})")
        plane = add(f"PLANE('',#{axis})")
        made.append(add(f"ADVANCED_FACE('',(#{bound}),#{plane},.T.)"))
    shell = add(f"CLOSED_SHELL('',({','.join('#' + str(f) for f in made)}))")
    solid = add(f"MANIFOLD_SOLID_BREP('{name}',#{shell})")
    length = add("( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) )")
    angle = add("( NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.) )")
    solid_angle = add("( NAMED_UNIT(*) SI_UNIT($,.STERADIAN.) SOLID_ANGLE_UNIT() )")
    context = add(f"( GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNIT_ASSIGNED_CONTEXT((#{length},#{angle},"
                  f"#{solid_angle})) REPRESENTATION_CONTEXT('','3D') )")
    origin = add(f"AXIS2_PLACEMENT_3D('',#{point((0, 0, 0))},#{direction((0, 0, 1))},#{direction((1, 0, 0))})")
    add(f"ADVANCED_BREP_SHAPE_REPRESENTATION('',(#{origin},#{solid}),#{context})")
    application = add("APPLICATION_CONTEXT('')")
    product_context = add(f"PRODUCT_CONTEXT('',#{application},'mechanical')")
    add(f"PRODUCT('{name}','{name}','',(#{product_context}))")
    data = "".join(f"#{i}={text};\n" for i, text in enumerate(lines, start=1))
    return ("ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
            "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\n" + data + "ENDSEC;\nEND-ISO-10303-21;\n")


if __name__ == "__main__":
    import sys
    sys.stdout.write(box_step("Block", 40, 20, 10))
