// lib3mf's C interface behind plain values: every handle released, every failure turned into a message.
#include "lib3mf_peer.hpp"

#include <Model/COM/NMR_DLLInterfaces.h>

#include <memory>
#include <stdexcept>

// libzip, under lib3mf, keeps a few small blocks for the life of the program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libzip.so\n"; }

namespace cadkernel::lib3mf_peer {
namespace {

using namespace NMR;

// Every lib3mf handle is a PLib3MFBase*.
using H = PLib3MFBase*;

// Lets a unique_ptr release a lib3mf handle when it leaves scope, so an exception from check()
// halfway through a read or write still gives back what was obtained before it.
struct Release {
  void operator()(H p) const {
    if (p) lib3mf_release(p);
  }
};
using Handle = std::unique_ptr<PLib3MFBase, Release>;

// The text is copied into a std::string at once, because the handle it came from may be released
// while the exception unwinds. Without a message the code stands in, so 5 becomes "lib3mf error
// 5".
std::string last_error(H instance) {
  DWORD code = 0;
  LPCSTR message = nullptr;
  lib3mf_getlasterror(instance, &code, &message);
  return message ? std::string(message) : "lib3mf error " + std::to_string(code);
}

// The instance must be the handle the failing call was made on, since the error text is asked from
// that handle. The label goes in front, as in "vertices: ..." followed by lib3mf's text.
void check(LIB3MFRESULT r, H instance, const char* what) {
  if (r != LIB3MF_OK) throw std::runtime_error(std::string(what) + ": " + last_error(instance));
}

// Calls the getter twice, first with no buffer to learn the length, then to fill one. The length
// is taken to leave out the terminating null: for "abc" it is 3, the buffer gets 4 bytes and the
// final resize drops the null again. An empty string still gets a buffer of one byte.
template <class F>
std::string utf8(F get, H instance) {
  ULONG needed = 0;
  check(get(instance, nullptr, 0, &needed), instance, "string size");
  std::string s(needed + 1, '\0');
  check(get(instance, s.data(), needed + 1, &needed), instance, "string");
  s.resize(needed);
  return s;
}

// Looks the group up in the model by its resource id and takes the display colour at the index
// within it. Alpha has to be fetched with the rest but is dropped, as the result holds only red,
// green and blue.
std::optional<threemf_rgb> base_colour(H model, DWORD group, DWORD index) {
  PLib3MFModelBaseMaterial* base = nullptr;
  check(lib3mf_model_getbasematerialbyid(model, group, &base), model, "base material group");
  Handle held(base);
  BYTE r = 0, g = 0, b = 0, a = 0;
  check(lib3mf_basematerial_getdisplaycolor(base, index, &r, &g, &b, &a), base, "base colour");
  return threemf_rgb{r, g, b};
}

// Copies everything out of the mesh handle, so the result stays valid after the caller releases
// it. The model is needed as well, because material properties give only a group id and an index
// that have to be looked up there.
Object read_object(H model, H mesh) {
  Object o;
  DWORD id = 0;
  check(lib3mf_resource_getresourceid(mesh, &id), mesh, "object id");
  o.id = id;
  o.name = utf8(lib3mf_object_getnameutf8, mesh);
  DWORD nv = 0, nt = 0;
  check(lib3mf_meshobject_getvertexcount(mesh, &nv), mesh, "vertex count");
  check(lib3mf_meshobject_gettrianglecount(mesh, &nt), mesh, "triangle count");
  std::vector<MODELMESHVERTEX> v(nv);
  std::vector<MODELMESHTRIANGLE> t(nt);
  // A mesh without vertices or triangles skips the call, since data() of an empty vector may be
  // null.
  if (nv) check(lib3mf_meshobject_getvertices(mesh, v.data(), nv, nullptr), mesh, "vertices");
  if (nt) check(lib3mf_meshobject_gettriangleindices(mesh, t.data(), nt, nullptr), mesh, "triangles");
  for (const auto& p : v) o.positions.push_back({p.m_fPosition[0], p.m_fPosition[1], p.m_fPosition[2]});
  for (const auto& x : t) o.triangles.push_back({x.m_nIndices[0], x.m_nIndices[1], x.m_nIndices[2]});

  PLib3MFPropertyHandler* ph = nullptr;
  check(lib3mf_meshobject_createpropertyhandler(mesh, &ph), mesh, "property handler");
  Handle held_ph(ph);
  for (DWORD k = 0; k < nt; ++k) {
    eModelPropertyType type = MODELPROPERTYTYPE_NONE;
    check(lib3mf_propertyhandler_getpropertytype(ph, k, &type), ph, "triangle property type");
    // Starts empty for each triangle and is pushed whatever the property type, so triangle_colours
    // always has one entry per triangle and index k means the same triangle in both lists.
    std::optional<threemf_rgb> c;
    if (type == MODELPROPERTYTYPE_COLOR) {
      MODELMESH_TRIANGLECOLOR_SRGB tc;
      check(lib3mf_propertyhandler_getcolor(ph, k, &tc), ph, "triangle colour");
      c = threemf_rgb{tc.m_Colors[0].m_Red, tc.m_Colors[0].m_Green, tc.m_Colors[0].m_Blue};
    } else if (type == MODELPROPERTYTYPE_BASEMATERIALS) {
      DWORD group = 0, index = 0;
      check(lib3mf_propertyhandler_getbasematerial(ph, k, &group, &index), ph, "triangle material");
      // Only the display colour is kept here; unlike the object's default property, a triangle
      // does not record that its colour came from a base material.
      c = base_colour(model, group, index);
    }
    o.triangle_colours.push_back(c);
  }

  PLib3MFDefaultPropertyHandler* dph = nullptr;
  check(lib3mf_object_createdefaultpropertyhandler(mesh, &dph), mesh, "default property handler");
  Handle held_dph(dph);
  eModelPropertyType type = MODELPROPERTYTYPE_NONE;
  check(lib3mf_defaultpropertyhandler_getpropertytype(dph, &type), dph, "default property type");
  if (type == MODELPROPERTYTYPE_COLOR) {
    MODELMESHCOLOR_SRGB c;
    check(lib3mf_defaultpropertyhandler_getcolor(dph, 0, &c), dph, "default colour");
    o.colour = threemf_rgb{c.m_Red, c.m_Green, c.m_Blue};
  } else if (type == MODELPROPERTYTYPE_BASEMATERIALS) {
    DWORD group = 0, index = 0;
    check(lib3mf_defaultpropertyhandler_getbasematerial(dph, &group, &index), dph, "default material");
    o.colour = base_colour(model, group, index);
    // Makes a later write() give the colour as a base material again.
    o.colour_as_base = true;
  }
  return o;
}

// Gathers plain values only, so no handle outlives the call. Just the mesh objects are listed and
// assemblies stays empty, so an item placing a components object carries an id that none of the
// objects has.
Model read_model(H model) {
  Model m;
  DWORD unit = 0;
  check(lib3mf_model_getunit(model, &unit), model, "unit");
  m.unit = unit;
  DWORD count = 0;
  check(lib3mf_model_getmetadatacount(model, &count), model, "metadata count");
  for (DWORD k = 0; k < count; ++k) {
    // The lambda binds the entry number k, leaving the four-argument form that utf8() calls.
    const auto key = utf8([k](H x, LPSTR b, ULONG n, ULONG* need) {
      return lib3mf_model_getmetadatakeyutf8(x, k, b, n, need);
    }, model);
    const auto value = utf8([k](H x, LPSTR b, ULONG n, ULONG* need) {
      return lib3mf_model_getmetadatavalueutf8(x, k, b, n, need);
    }, model);
    m.metadata.emplace_back(key, value);
  }

  PLib3MFModelResourceIterator* objects = nullptr;
  check(lib3mf_model_getmeshobjects(model, &objects), model, "objects");
  Handle held_objects(objects);
  // The iterator has to be advanced before the first element can be fetched, so an empty list ends
  // the loop without a call to getcurrent.
  for (BOOL more = true;;) {
    check(lib3mf_resourceiterator_movenext(objects, &more), objects, "next object");
    if (!more) break;
    PLib3MFModelResource* mesh = nullptr;
    check(lib3mf_resourceiterator_getcurrent(objects, &mesh), objects, "object");
    Handle held(mesh);
    m.objects.push_back(read_object(model, mesh));
  }

  PLib3MFModelBuildItemIterator* items = nullptr;
  check(lib3mf_model_getbuilditems(model, &items), model, "items");
  Handle held_items(items);
  for (BOOL more = true;;) {
    check(lib3mf_builditemiterator_movenext(items, &more), items, "next item");
    if (!more) break;
    PLib3MFModelBuildItem* item = nullptr;
    check(lib3mf_builditemiterator_getcurrent(items, &item), items, "item");
    Handle held(item);
    Item it;
    DWORD id = 0;
    check(lib3mf_builditem_getobjectresourceid(item, &id), item, "item object");
    // This is lib3mf's resource id, to be matched with Object::id and not with a position in
    // m.objects.
    it.object = id;
    MODELTRANSFORM t;
    check(lib3mf_builditem_getobjecttransform(item, &t), item, "item transform");
    // The first index is the row, so the translation sits in the last column: a shift by 10 along
    // x reads 1, 0, 0, 10 in row 0.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) it.transform[r][c] = t.m_fFields[r][c];
    // The same exchange of size, then text, as in utf8().
    ULONG needed = 0;
    check(lib3mf_builditem_getpartnumberutf8(item, nullptr, 0, &needed), item, "part number size");
    std::string s(needed + 1, '\0');
    check(lib3mf_builditem_getpartnumberutf8(item, s.data(), needed + 1, &needed), item, "part number");
    s.resize(needed);
    it.partnumber = s;
    m.items.push_back(it);
  }
  return m;
}

}  // namespace

std::optional<Model> read(const std::vector<std::uint8_t>& package, std::string* error) {
  PLib3MFModel* model = nullptr;
  // There is no handle to ask for an error text yet. Being outside the try block, this failure
  // reaches the caller as an exception, while those inside become an empty result.
  if (lib3mf_createmodel(&model) != LIB3MF_OK) throw std::runtime_error("lib3mf: no model");
  Handle held(model);
  try {
    PLib3MFModelReader* reader = nullptr;
    check(lib3mf_model_queryreader(model, "3mf", &reader), model, "reader");
    Handle held_reader(reader);
    // The reader is given a mutable buffer, which the const package cannot provide.
    std::vector<BYTE> copy(package.begin(), package.end());
    check(lib3mf_reader_readfrombuffer(reader, copy.data(), copy.size()), reader, "read");
    return read_model(model);
  } catch (const std::runtime_error& e) {
    // The caller may pass no error string; the empty result alone then tells of the failure.
    if (error) *error = e.what();
    return std::nullopt;
  }
}

// Adds objects, then assemblies, then items, because the later ones refer to the earlier by index.
// Failures are thrown, not returned as in read().
std::vector<std::uint8_t> write(const Model& m) {
  PLib3MFModel* model = nullptr;
  if (lib3mf_createmodel(&model) != LIB3MF_OK) throw std::runtime_error("lib3mf: no model");
  Handle held(model);
  check(lib3mf_model_setunit(model, m.unit), model, "unit");
  for (const auto& [key, value] : m.metadata) {
    check(lib3mf_model_addmetadatautf8(model, key.c_str(), value.c_str()), model, "metadata");
  }
  // Holds objects first and assemblies after them, in the order that component and item indices
  // count. Declared after the model's handle, it is destroyed before it.
  std::vector<Handle> meshes;
  for (const Object& o : m.objects) {
    PLib3MFModelMeshObject* mesh = nullptr;
    check(lib3mf_model_addmeshobject(model, &mesh), model, "add object");
    meshes.emplace_back(mesh);
    check(lib3mf_object_setnameutf8(mesh, o.name.c_str()), mesh, "name");
    std::vector<MODELMESHVERTEX> v;
    std::vector<MODELMESHTRIANGLE> t;
    for (const auto& p : o.positions) v.push_back({{p[0], p[1], p[2]}});
    for (const auto& x : o.triangles) t.push_back({{x[0], x[1], x[2]}});
    check(lib3mf_meshobject_setgeometry(mesh, v.data(), static_cast<DWORD>(v.size()), t.data(),
                                        static_cast<DWORD>(t.size())),
          mesh, "geometry");
    if (o.colour) {
      PLib3MFDefaultPropertyHandler* dph = nullptr;
      check(lib3mf_object_createdefaultpropertyhandler(mesh, &dph), mesh, "default property handler");
      Handle held_dph(dph);
      if (o.colour_as_base) {
        PLib3MFModelBaseMaterial* base = nullptr;
        check(lib3mf_model_addbasematerialgroup(model, &base), model, "base material group");
        Handle held_base(base);
        DWORD index = 0;
        // The material takes the object's name. Its index and the id of its group, new for each
        // such object, together identify it to the default property.
        check(lib3mf_basematerial_addmaterialutf8(base, o.name.c_str(), o.colour->r, o.colour->g, o.colour->b, &index),
              base, "base material");
        DWORD group = 0;
        check(lib3mf_basematerial_getresourceid(base, &group), base, "base material id");
        check(lib3mf_defaultpropertyhandler_setbasematerial(dph, group, index), dph, "default material");
      } else {
        check(lib3mf_defaultpropertyhandler_setcolorrgb(dph, o.colour->r, o.colour->g, o.colour->b), dph,
              "default colour");
      }
    }
    if (!o.triangle_colours.empty()) {
      PLib3MFPropertyHandler* ph = nullptr;
      check(lib3mf_meshobject_createpropertyhandler(mesh, &ph), mesh, "property handler");
      Handle held_ph(ph);
      for (DWORD k = 0; k < o.triangle_colours.size(); ++k) {
        const auto& c = o.triangle_colours[k];
        // A triangle without a colour is skipped and gets no property of its own.
        if (c) check(lib3mf_propertyhandler_setsinglecolorrgb(ph, k, c->r, c->g, c->b), ph, "triangle colour");
      }
    }
  }
  for (const Assembly& a : m.assemblies) {
    PLib3MFModelComponentsObject* group = nullptr;
    check(lib3mf_model_addcomponentsobject(model, &group), model, "add components object");
    Handle held_group(group);
    check(lib3mf_object_setnameutf8(group, a.name.c_str()), group, "name");
    for (const auto& [index, matrix] : a.components) {
      MODELTRANSFORM t;
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) t.m_fFields[r][c] = matrix[r][c];
      PLib3MFModelComponent* component = nullptr;
      // With two objects, indices 0 and 1 are meshes and 2 is the first assembly. An index not yet
      // filled makes at() throw std::out_of_range.
      check(lib3mf_componentsobject_addcomponent(group, meshes.at(index).get(), &t, &component), group, "component");
      Handle held_component(component);
    }
    // Appended only once its components are in, so an assembly can place earlier ones but never
    // itself.
    meshes.push_back(std::move(held_group));
  }
  for (const Item& it : m.items) {
    MODELTRANSFORM t;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) t.m_fFields[r][c] = it.transform[r][c];
    PLib3MFModelBuildItem* item = nullptr;
    check(lib3mf_model_addbuilditem(model, meshes.at(it.object).get(), &t, &item), model, "add item");
    Handle held_item(item);
    if (!it.partnumber.empty()) {
      check(lib3mf_builditem_setpartnumberutf8(item, it.partnumber.c_str()), item, "part number");
    }
  }
  PLib3MFModelWriter* writer = nullptr;
  check(lib3mf_model_querywriter(model, "3mf", &writer), model, "writer");
  Handle held_writer(writer);
  // The size is asked first, so that the buffer fits the whole package in one write.
  ULONG64 size = 0;
  check(lib3mf_writer_getstreamsize(writer, &size), writer, "stream size");
  std::vector<std::uint8_t> out(size);
  check(lib3mf_writer_writetobuffer(writer, out.data(), size), writer, "write");
  return out;
}

}  // namespace cadkernel::lib3mf_peer
