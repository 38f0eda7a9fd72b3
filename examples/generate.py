#!/usr/bin/env python3
"""Writes the bundled example inputs (script + data file per folder).

  generate.py                 the three bundled examples
  generate.py water N DIR     a periodic water-like liquid of N molecules in DIR
                              (used by the benchmarks)
  generate.py newton DIR      the systems of the tight-tolerance benchmark in
                              DIR/lj38, DIR/alkane and DIR/polyene
  generate.py propene N DIR   a periodic liquid of N propene molecules in DIR: every
                              term of the force field (used by the end-to-end tests)
  generate.py lj N DIR        a periodic Lennard-Jones liquid of N atoms at density 0.8,
                              cut-off 2.5, in which every pair interacts (benchmarks)
"""
import math
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def data_file(title, box, masses, atoms, sections, counts, pair_coeffs=None):
    """atoms: (id, mol, type, charge, x, y, z); sections: list of (heading, lines)."""
    out = [title, ""]
    for value, word in counts:
        out.append(f"{value:>8} {word}")
    out.append("")
    for (lo, hi), names in zip(box, ("xlo xhi", "ylo yhi", "zlo zhi")):
        out.append(f"{lo:.6f} {hi:.6f} {names}")
    out += ["", "Masses", ""]
    out += [f"{t} {m}" for t, m in masses]
    if pair_coeffs:
        out += ["", "Pair Coeffs", ""]
        out += [f"{t} {e} {s}" for t, e, s in pair_coeffs]
    coeff_sections = [s for s in sections if s[0].endswith("Coeffs")]
    topo_sections = [s for s in sections if not s[0].endswith("Coeffs")]
    for heading, lines in coeff_sections:
        out += ["", heading, ""] + lines
    out += ["", "Atoms # full", ""]
    out += [f"{a[0]:6d} {a[1]:4d} {a[2]:3d} {a[3]:8.4f} {a[4]:14.8f} {a[5]:14.8f} {a[6]:14.8f}"
            for a in atoms]
    for heading, lines in topo_sections:
        out += ["", heading, ""] + lines
    return "\n".join(out) + "\n"


def topology(bonds, n_atoms):
    """All angles (i, vertex, k) and dihedrals (i, j, k, l) of a bond graph."""
    partners = {a: [] for a in range(1, n_atoms + 1)}
    for i, j in bonds:
        partners[i].append(j)
        partners[j].append(i)
    angles = []
    for j in range(1, n_atoms + 1):
        p = sorted(partners[j])
        for x in range(len(p)):
            for y in range(x + 1, len(p)):
                angles.append((p[x], j, p[y]))
    dihedrals = []
    for j, k in bonds:
        for i in sorted(partners[j]):
            if i == k:
                continue
            for l in sorted(partners[k]):
                if l in (j, i):
                    continue
                dihedrals.append((i, j, k, l))
    return angles, dihedrals


# Propene, CH2=CH-CH3: (id, mol, type, charge, x, y, z); types 1 sp2 carbon,
# 2 sp3 carbon, 3 hydrogen.
PROPENE_ATOMS = [
    (1, 1, 1, -0.23, 0.00, 0.00, 0.05),
    (2, 1, 1, -0.15, 1.36, 0.04, -0.02),
    (3, 1, 2, -0.18, 2.12, 1.33, 0.03),
    (4, 1, 3, 0.115, -0.55, 0.95, 0.02),
    (5, 1, 3, 0.115, -0.52, -0.96, -0.03),
    (6, 1, 3, 0.115, 1.90, -0.90, 0.04),
    (7, 1, 3, 0.06, 3.19, 1.10, 0.10),
    (8, 1, 3, 0.06, 1.90, 1.93, 0.92),
    (9, 1, 3, 0.06, 1.85, 1.95, -0.85),
]
PROPENE_BONDS = [(1, 2), (2, 3), (1, 4), (1, 5), (2, 6), (3, 7), (3, 8), (3, 9)]
PROPENE_IMPROPERS = [(3, 7, 8, 9), (3, 2, 7, 8)]  # keep the methyl group pyramidal


def propene_sections(atoms, bonds, impropers):
    """Coefficient and topology sections, counts and per-type pair values of propene molecules."""
    angles, dihedrals = topology(bonds, len(atoms))
    kind = {a[0]: a[2] for a in atoms}

    def bond_type(i, j):
        t = sorted((kind[i], kind[j]))
        return {(1, 1): 1, (1, 2): 2, (1, 3): 3, (2, 3): 4}[tuple(t)]

    def angle_type(i, j, k):
        ends = tuple(sorted((kind[i], kind[k])))
        if kind[j] == 1:
            return {(1, 2): 1, (1, 3): 2, (2, 3): 3, (3, 3): 4}[ends]
        return {(1, 3): 5, (3, 3): 6}[ends]

    def dihedral_type(i, j, k, l):
        return 1 if kind[j] == 1 and kind[k] == 1 else 2

    bond_coeffs = ["1 549.0 1.34", "2 317.0 1.50", "3 340.0 1.08", "4 340.0 1.09"]
    angle_coeffs = ["1 70.0 124.0", "2 35.0 120.0", "3 35.0 117.0", "4 35.0 117.0",
                    "5 37.5 110.7", "6 33.0 107.8"]
    dihedral_coeffs = ["1 7.0 -1 2", "2 0.15 1 3"]
    improper_coeffs = ["1 15.0 35.0"]
    sections = [
        ("Bond Coeffs # harmonic", bond_coeffs),
        ("Angle Coeffs # harmonic", angle_coeffs),
        ("Dihedral Coeffs # harmonic", dihedral_coeffs),
        ("Improper Coeffs # harmonic", improper_coeffs),
        ("Bonds", [f"{n} {bond_type(*b)} {b[0]} {b[1]}" for n, b in enumerate(bonds, 1)]),
        ("Angles", [f"{n} {angle_type(*a)} {a[0]} {a[1]} {a[2]}" for n, a in enumerate(angles, 1)]),
        ("Dihedrals", [f"{n} {dihedral_type(*d)} {d[0]} {d[1]} {d[2]} {d[3]}"
                       for n, d in enumerate(dihedrals, 1)]),
        ("Impropers", [f"{n} 1 {m[0]} {m[1]} {m[2]} {m[3]}" for n, m in enumerate(impropers, 1)]),
    ]
    counts = [(len(atoms), "atoms"), (len(bonds), "bonds"), (len(angles), "angles"),
              (len(dihedrals), "dihedrals"), (len(impropers), "impropers"),
              (3, "atom types"), (4, "bond types"), (6, "angle types"), (2, "dihedral types"),
              (1, "improper types")]
    # Per-type values, combined per pair: epsilon by geometric mean, length by the sum.
    pair = [(1, 0.076, 1.775), (2, 0.066, 1.75), (3, 0.03, 1.25)]
    return sections, counts, pair


PROPENE_MASSES = [(1, 12.011), (2, 12.011), (3, 1.008)]


def small_molecule():
    """Propene, CH2=CH-CH3, slightly distorted: all bonded terms and the pair term, open box."""
    sections, counts, pair = propene_sections(PROPENE_ATOMS, PROPENE_BONDS, PROPENE_IMPROPERS)
    text = data_file("Propene, slightly distorted", [(-10, 10)] * 3, PROPENE_MASSES,
                     PROPENE_ATOMS, sections, counts, pair)
    script = """# Propene in an open box: all bonded terms and Lennard-Jones
units           real
atom_style      full
boundary        f f f

pair_style      lj/cut 10.0
bond_style      harmonic
angle_style     harmonic
dihedral_style  harmonic
improper_style  harmonic

read_data       propene.data

#        min radius  gtol    iterations  CG iterations
minimize 1.0e-8      1.0e-3  500         100000
"""
    write(os.path.join(HERE, "small-molecule", "propene.data"), text)
    write(os.path.join(HERE, "small-molecule", "in.propene"), script)


def propene_liquid(n_molecules, folder, seed=11):
    """A periodic liquid of propene molecules, turned at random on a grid: every term."""
    rng = random.Random(seed)
    per_side = math.ceil(n_molecules ** (1 / 3))
    length = (n_molecules / 0.0086) ** (1 / 3)  # liquid propene, molecules per cubic angstrom
    spacing = length / per_side
    centre = [sum(a[4 + c] for a in PROPENE_ATOMS) / len(PROPENE_ATOMS) for c in range(3)]
    atoms, bonds, impropers = [], [], []
    sites = [(i, j, k) for i in range(per_side) for j in range(per_side) for k in range(per_side)]
    for m, site in enumerate(sites[:n_molecules], 1):
        # a random rotation: the axes of a random unit quaternion
        q = [rng.gauss(0, 1) for _ in range(4)]
        nq = math.sqrt(sum(c * c for c in q))
        w, x, y, z = (c / nq for c in q)
        rot = [[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
               [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
               [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]]
        base = len(atoms)
        place = [(c + 0.5) * spacing for c in site]
        for a in PROPENE_ATOMS:
            r = [a[4 + c] - centre[c] for c in range(3)]
            p = [place[c] + sum(rot[c][d] * r[d] for d in range(3)) + rng.uniform(-0.03, 0.03)
                 for c in range(3)]
            atoms.append((base + a[0], m, a[2], a[3], *p))
        bonds += [(base + i, base + j) for i, j in PROPENE_BONDS]
        impropers += [tuple(base + i for i in imp) for imp in PROPENE_IMPROPERS]
    sections, counts, pair = propene_sections(atoms, bonds, impropers)
    text = data_file(f"Propene liquid, {n_molecules} molecules", [(0.0, length)] * 3,
                     PROPENE_MASSES, atoms, sections, counts, pair)
    script = """# A periodic liquid of propene: every term of the force field
units           real
atom_style      full
boundary        p p p

pair_style      lj/cut 8.0
bond_style      harmonic
angle_style     harmonic
dihedral_style  harmonic
improper_style  harmonic

read_data       propene.data

#        min radius  gtol    iterations  CG iterations
minimize 1.0e-8      1.0e-3  30          100000
"""
    write(os.path.join(folder, "propene.data"), text)
    write(os.path.join(folder, "in.propene"), script)


def lj_liquid(n_atoms, folder, seed=5, iterations=20):
    """Lennard-Jones atoms at density 0.8 on the sites of a cubic grid that fills the
    periodic box, some sites left empty at random, each atom jittered a little."""
    rng = random.Random(seed)
    length = (n_atoms / 0.8) ** (1 / 3)
    per_side = math.ceil(n_atoms ** (1 / 3))
    spacing = length / per_side
    sites = sorted(rng.sample(range(per_side ** 3), n_atoms))
    atoms = []
    for n, site in enumerate(sites, 1):
        i, j, k = site // (per_side * per_side), site // per_side % per_side, site % per_side
        x, y, z = ((c + 0.5) * spacing + rng.uniform(-0.05, 0.05) for c in (i, j, k))
        atoms.append((n, 1, 1, 0.0, x, y, z))
    text = data_file(f"Lennard-Jones liquid, {n_atoms} atoms", [(0.0, length)] * 3, [(1, 1.0)],
                     atoms, [], [(n_atoms, "atoms"), (1, "atom types")])
    script = f"""# Periodic Lennard-Jones liquid at density 0.8 (reduced units)
units        lj
boundary     p p p
pair_style   lj/cut 2.5
pair_coeff   1 1 1.0 1.0
bond_style   none
angle_style  none
read_data    lj.data
minimize     1.0e-10 1.0e-6 {iterations} 1000000
"""
    write(os.path.join(folder, "lj.data"), text)
    write(os.path.join(folder, "in.lj"), script)


def icosahedron():
    """The 13 sites of a centred icosahedron with nearest-neighbour distance 1."""
    g = (1 + math.sqrt(5)) / 2
    sites = [(0.0, 0.0, 0.0)]
    for a in (-1, 1):
        for b in (-g, g):
            sites += [(0.0, a, b), (a, b, 0.0), (b, 0.0, a)]
    scale = 1.0 / math.sqrt(1 + g * g)  # centre-to-vertex distance 1
    return [(x * scale, y * scale, z * scale) for x, y, z in sites]


def lj_cluster_files(folder, atoms, box, minimize):
    """Data file and script of a cluster of N atoms: ljN.data and in.ljN (reduced units)."""
    count = len(atoms)
    text = data_file(f"{count}-atom Lennard-Jones cluster", [box] * 3, [(1, 1.0)], atoms, [],
                     [(count, "atoms"), (1, "atom types")])
    script = f"""# Lennard-Jones cluster of {count} atoms in an open box (reduced units)
units        lj
boundary     f f f
pair_style   lj/cut 5.0
pair_coeff   1 1 1.0 1.0
bond_style   none
angle_style  none
read_data    lj{count}.data
minimize     {minimize}
"""
    write(os.path.join(folder, f"lj{count}.data"), text)
    write(os.path.join(folder, f"in.lj{count}"), script)


def lj_cluster():
    """A 13-atom Lennard-Jones cluster, perturbed from the icosahedral minimum."""
    rng = random.Random(13)
    sites = icosahedron()
    atoms = []
    for n, (x, y, z) in enumerate(sites, 1):
        x, y, z = (1.1 * c + rng.uniform(-0.08, 0.08) for c in (x, y, z))
        atoms.append((n, 1, 1, 0.0, x, y, z))
    lj_cluster_files(os.path.join(HERE, "lj-cluster"), atoms, (-5, 5), "1.0e-10 1.0e-5 1000 100000")


def water(n_molecules, folder, seed=7, cutoff=8.0, gtol="1.0e-4"):
    """A periodic water-like liquid: flexible O-H bonds, H-O-H angles, Lennard-Jones on oxygen."""
    rng = random.Random(seed)
    per_side = math.ceil(n_molecules ** (1 / 3))
    length = (n_molecules / 0.0334) ** (1 / 3)  # liquid water density, molecules per cubic angstrom
    spacing = length / per_side
    atoms, bonds, angles = [], [], []
    sites = [(i, j, k) for i in range(per_side) for j in range(per_side) for k in range(per_side)]
    for m, (i, j, k) in enumerate(sites[:n_molecules], 1):
        o = [(c + 0.5 + rng.uniform(-0.1, 0.1)) * spacing for c in (i, j, k)]
        # random orientation of the H-O-H plane
        u = [rng.gauss(0, 1) for _ in range(3)]
        nu = math.sqrt(sum(c * c for c in u))
        u = [c / nu for c in u]
        w = [rng.gauss(0, 1) for _ in range(3)]
        dot = sum(a * b for a, b in zip(u, w))
        w = [a - dot * b for a, b in zip(w, u)]
        nw = math.sqrt(sum(c * c for c in w))
        w = [c / nw for c in w]
        half = math.radians(104.52) / 2
        h1 = [o[c] + 0.9572 * (math.cos(half) * u[c] + math.sin(half) * w[c]) for c in range(3)]
        h2 = [o[c] + 0.9572 * (math.cos(half) * u[c] - math.sin(half) * w[c]) for c in range(3)]
        base = len(atoms)
        atoms.append((base + 1, m, 1, -0.8476, *o))
        atoms.append((base + 2, m, 2, 0.4238, *h1))
        atoms.append((base + 3, m, 2, 0.4238, *h2))
        bonds += [(base + 1, base + 2), (base + 1, base + 3)]
        angles.append((base + 2, base + 1, base + 3))
    sections = [
        ("Bond Coeffs # harmonic", ["1 450.0 1.0"]),
        ("Angle Coeffs # harmonic", ["1 55.0 109.47"]),
        ("Bonds", [f"{n} 1 {b[0]} {b[1]}" for n, b in enumerate(bonds, 1)]),
        ("Angles", [f"{n} 1 {a[0]} {a[1]} {a[2]}" for n, a in enumerate(angles, 1)]),
    ]
    counts = [(len(atoms), "atoms"), (len(bonds), "bonds"), (len(angles), "angles"),
              (2, "atom types"), (1, "bond types"), (1, "angle types")]
    text = data_file(f"Water-like liquid, {n_molecules} molecules", [(0.0, length)] * 3,
                     [(1, 15.9994), (2, 1.008)], atoms, sections, counts)
    script = f"""# Periodic water-like liquid: flexible bonds and angles, Lennard-Jones on oxygen
units           real
atom_style      full
boundary        p p p
pair_style      lj/cut {cutoff}
pair_coeff      1 1 0.1553 3.166
pair_coeff      1 2 0.0 1.0
pair_coeff      2 2 0.0 1.0
bond_style      harmonic
angle_style     harmonic
read_data       water.data
minimize        1.0e-8 {gtol} 1000 1000000
"""
    write(os.path.join(folder, "water.data"), text)
    write(os.path.join(folder, "in.water"), script)


def molecule_script(title, data_name, dihedral_style, improper_style):
    """An open-box script for one molecule; the cut-off covers every pair."""
    return f"""# {title}
units           real
atom_style      full
boundary        f f f
pair_style      lj/cut 40.0
bond_style      harmonic
angle_style     harmonic
dihedral_style  {dihedral_style}
improper_style  {improper_style}
read_data       {data_name}
minimize        1.0e-12 1.0e-8 1000 10000000
"""


def perturbed(rng, atoms, amount):
    """The atoms with every coordinate moved by up to `amount`."""
    return [a[:4] + tuple(c + rng.uniform(-amount, amount) for c in a[4:]) for a in atoms]


def hydrocarbon_topology(atoms, bonds, coeff_sections, impropers=()):
    """Sections and counts of a molecule of carbons (type 1) and hydrogens (type 2).

    Types: bonds C-C 1, C-H 2; angles C-C-C 1, with one hydrogen end 2, H-C-H 3; dihedrals
    C-x-x-C 1, others 2; one improper type.
    """
    angles, dihedrals = topology(bonds, len(atoms))
    carbon = {a[0]: a[2] == 1 for a in atoms}
    bond_types = [1 if carbon[i] and carbon[j] else 2 for i, j in bonds]
    angle_types = [1 if carbon[i] and carbon[k] else (3 if not carbon[i] and not carbon[k] else 2)
                   for i, _, k in angles]
    dihedral_types = [1 if carbon[i] and carbon[l] else 2 for i, _, _, l in dihedrals]
    sections = list(coeff_sections) + [
        ("Bonds", [f"{n} {t} {b[0]} {b[1]}" for n, (t, b) in enumerate(zip(bond_types, bonds), 1)]),
        ("Angles", [f"{n} {t} {a[0]} {a[1]} {a[2]}"
                    for n, (t, a) in enumerate(zip(angle_types, angles), 1)]),
        ("Dihedrals", [f"{n} {t} {d[0]} {d[1]} {d[2]} {d[3]}"
                       for n, (t, d) in enumerate(zip(dihedral_types, dihedrals), 1)]),
    ]
    counts = [(len(atoms), "atoms"), (len(bonds), "bonds"), (len(angles), "angles"),
              (len(dihedrals), "dihedrals")]
    if impropers:
        sections.append(("Impropers", [f"{n} 1 {m[0]} {m[1]} {m[2]} {m[3]}"
                                       for n, m in enumerate(impropers, 1)]))
        counts.append((len(impropers), "impropers"))
    counts += [(2, "atom types"), (2, "bond types"), (3, "angle types"), (2, "dihedral types")]
    if impropers:
        counts.append((1, "improper types"))
    return sections, counts


def lj38(folder):
    """38 Lennard-Jones atoms near the fcc truncated octahedron, perturbed.

    The fcc sites nearest to an octahedral hole come in shells of 6, 8 and 24: 38 in all.
    """
    rng = random.Random(38)
    half = 2 ** (1 / 6) / math.sqrt(2)  # half the cube edge: nearest neighbours at 2^(1/6)
    sites = []
    for i in range(-3, 4):
        for j in range(-3, 4):
            for k in range(-3, 4):
                if (i + j + k) % 2 == 1 and i * i + j * j + k * k <= 5:
                    sites.append((i * half, j * half, k * half))
    assert len(sites) == 38
    atoms = perturbed(rng, [(n, 1, 1, 0.0, *p) for n, p in enumerate(sites, 1)], 0.05)
    lj_cluster_files(folder, atoms, (-10, 10), "1.0e-12 1.0e-8 1000 10000000")


def alkane(folder):
    """Decane, C10H22 (32 atoms): bonds, angles, multi-harmonic dihedrals and Lennard-Jones."""
    rng = random.Random(10)
    carbons = 10
    atoms, bonds = [], []
    for c in range(carbons):  # zigzag backbone in the xy plane
        atoms.append((c + 1, 1, 1, 0.0, c * 1.268, 0.856 * (c % 2), 0.0))
    for c in range(carbons):
        up = 1.0 if c % 2 else -1.0
        x, y = c * 1.268, 0.856 * (c % 2)
        hydrogens = [(x, y + 0.63 * up, 0.89), (x, y + 0.63 * up, -0.89)]
        if c in (0, carbons - 1):  # methyl: one more along the chain, outwards
            hydrogens.append((x + (-1.03 if c == 0 else 1.03), y - 0.36 * up, 0.0))
        for h in hydrogens:
            atoms.append((len(atoms) + 1, 1, 2, 0.0, *h))
            bonds.append((c + 1, len(atoms)))
    bonds = [(c, c + 1) for c in range(1, carbons)] + bonds
    atoms = perturbed(rng, atoms, 0.1)
    sections, counts = hydrocarbon_topology(atoms, bonds, [
        ("Bond Coeffs # harmonic", ["1 268.0 1.529", "2 340.0 1.09"]),
        ("Angle Coeffs # harmonic", ["1 58.35 112.7", "2 37.5 110.7", "3 33.0 107.8"]),
        # K/2 (1 + cos 3phi) written as a sum of powers of cos phi
        ("Dihedral Coeffs # multi/harmonic", ["1 0.7 -2.1 0.0 2.8 0.0",
                                              "2 0.15 -0.45 0.0 0.6 0.0"]),
    ])
    pair = [(1, 0.066, 1.75), (2, 0.03, 1.25)]
    text = data_file("Decane, perturbed", [(-30, 30)] * 3, [(1, 12.011), (2, 1.008)], atoms,
                     sections, counts, pair)
    write(os.path.join(folder, "decane.data"), text)
    write(os.path.join(folder, "in.decane"),
          molecule_script("Decane in an open box: multi-harmonic dihedrals and Lennard-Jones",
                          "decane.data", "multi/harmonic", "none"))


def polyene(folder):
    """All-trans tetracosadodecaene, C24H26 (50 atoms), with an improper on every carbon."""
    rng = random.Random(24)
    carbons = 24
    atoms, bonds, impropers = [], [], []
    for c in range(carbons):  # zigzag backbone in the xy plane
        atoms.append((c + 1, 1, 1, 0.0, c * 1.212, 0.70 * (c % 2), 0.0))
    for c in range(carbons):
        x, y = c * 1.212, 0.70 * (c % 2)
        if c in (0, carbons - 1):  # CH2 ends: two hydrogens at 120 degrees
            out = -1.0 if c == 0 else 1.0
            up = 1.0 if c % 2 else -1.0
            hydrogens = [(x + 0.935 * out, y - 0.54 * up, 0.0), (x, y + 1.08 * up, 0.0)]
        else:
            hydrogens = [(x, y + (1.08 if c % 2 else -1.08), 0.0)]
        first = len(atoms) + 1
        for h in hydrogens:
            atoms.append((len(atoms) + 1, 1, 2, 0.0, *h))
            bonds.append((c + 1, len(atoms)))
        if c == 0:
            impropers.append((1, 2, first, first + 1))
        elif c == carbons - 1:
            impropers.append((c + 1, c, first, first + 1))
        else:
            impropers.append((c + 1, c, c + 2, first))
    bonds = [(c, c + 1) for c in range(1, carbons)] + bonds
    atoms = perturbed(rng, atoms, 0.1)
    sections, counts = hydrocarbon_topology(atoms, bonds, [
        ("Bond Coeffs # harmonic", ["1 469.0 1.40", "2 367.0 1.08"]),
        ("Angle Coeffs # harmonic", ["1 63.0 120.0", "2 35.0 120.0", "3 35.0 117.0"]),
        ("Dihedral Coeffs # harmonic", ["1 3.0 -1 2", "2 1.5 -1 2"]),
        ("Improper Coeffs # harmonic", ["1 10.0 0.0"]),
    ], impropers)
    pair = [(1, 0.07, 1.775), (2, 0.03, 1.25)]
    text = data_file("All-trans C24H26 polyene, perturbed", [(-30, 30)] * 3,
                     [(1, 12.011), (2, 1.008)], atoms, sections, counts, pair)
    write(os.path.join(folder, "polyene.data"), text)
    write(os.path.join(folder, "in.polyene"),
          molecule_script("C24H26 polyene in an open box: planar impropers on every carbon",
                          "polyene.data", "harmonic", "harmonic"))


def newton_systems(folder):
    lj38(os.path.join(folder, "lj38"))
    alkane(os.path.join(folder, "alkane"))
    polyene(os.path.join(folder, "polyene"))


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "water":
        water(int(sys.argv[2]), sys.argv[3])
    elif len(sys.argv) > 1 and sys.argv[1] == "newton":
        newton_systems(sys.argv[2])
    elif len(sys.argv) > 1 and sys.argv[1] == "propene":
        propene_liquid(int(sys.argv[2]), sys.argv[3])
    elif len(sys.argv) > 1 and sys.argv[1] == "lj":
        lj_liquid(int(sys.argv[2]), sys.argv[3])
    else:
        small_molecule()
        lj_cluster()
        water(216, os.path.join(HERE, "water"), cutoff=8.0, gtol="5.0e-2")
